#include "writers/flac_writer.h"

#include <cmath>
#include <string>
#include <utility>

#include "common/message_sink.h"
#include "convert/song_renderer.h"
#include "writers/wav_writter.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

namespace tonecast {

struct FlacWriter::Codec {
    FLAC__StreamEncoder* encoder = nullptr;
    FLAC__StreamMetadata* tags = nullptr;
};

FlacWriter::FlacWriter() = default;

void FlacWriter::set_encoding(int level, Comments comments)
{
    compression_level = level;
    comments_to_write = std::move(comments);
}

int FlacWriter::open(std::FILE* stream, const std::string& name, const FileLayout& layout)
{
    return open(stream, name, layout.channel_count, layout.first_channel, layout.sample_format, layout.sample_rate,
                layout.frames, compression_level, comments_to_write);
}

void FlacWriter::fail(ErrorCode code, const std::string& message, const char* ending)
{
    const ConversionError failure{code, message};
    if (messages)
        print_error(*messages, failure, ending);
    if (!error)
        error = failure;
}

FlacWriter::~FlacWriter()
{
    abandon();
}

bool FlacWriter::write_bytes(const uint8_t* bytes, std::size_t length)
{
    return file && std::fwrite(bytes, 1, length, file) == length;
}

bool FlacWriter::seek_to(uint64_t offset)
{
    if (!file || std::fflush(file) != 0)
        return false;
#ifdef _WIN32
    return _fseeki64(file, static_cast<int64_t>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool FlacWriter::tell(uint64_t& offset)
{
    if (!file)
        return false;
#ifdef _WIN32
    const int64_t at = _ftelli64(file);
#else
    const int64_t at = ftello(file);
#endif
    if (at < 0)
        return false;
    offset = static_cast<uint64_t>(at);
    return true;
}

namespace {

FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t,
                                        uint32_t, void* writer)
{
    return static_cast<FlacWriter*>(writer)->write_bytes(buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                        : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus on_seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* writer)
{
    // A pipe cannot go back: the STREAMINFO keeps its count, without the MD5.
    return static_cast<FlacWriter*>(writer)->seek_to(offset) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                             : FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
}

FLAC__StreamEncoderTellStatus on_tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* writer)
{
    uint64_t at = 0;
    if (!static_cast<FlacWriter*>(writer)->tell(at))
        return FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED;
    *offset = at;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

}  // namespace

int FlacWriter::open(std::FILE* stream, const std::string& name, int channels, int first, SampleFormat format,
                     double sample_rate, int64_t frames, int level, const Comments& comments)
{
    abandon();
    error = ConversionError{};
    file = stream;
    file_name = name;
    channel_count = channels;
    first_channel = first;
    sample_format = format;
    const auto refuse = [&](const char* why) {
        fail(ErrorCode::CannotEncode, "cannot write FLAC file " + file_name + ": " + why);
        abandon();
        return -1;
    };
    if (channels < 1 || channels > 2 || (format != SampleFormat::Int16 && format != SampleFormat::Int24))
        return refuse("FLAC takes 16- or 24-bit samples in one or two channels");

    codec = new Codec;
    FLAC__StreamEncoder*& encoder = codec->encoder;
    FLAC__StreamMetadata*& tags = codec->tags;
    tags = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    for (const auto& [field, value] : comments) {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        if (!tags || !FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, field.c_str(), value.c_str()) ||
            !FLAC__metadata_object_vorbiscomment_append_comment(tags, entry, false))
            return refuse("cannot make the tags");
    }

    const uint32_t rate = static_cast<uint32_t>(std::floor(sample_rate + 0.5));
    for (const bool subset : {true, false}) {
        encoder = FLAC__stream_encoder_new();
        if (!encoder)
            return refuse("out of memory");
        FLAC__stream_encoder_set_channels(encoder, static_cast<uint32_t>(channels));
        FLAC__stream_encoder_set_bits_per_sample(encoder, format == SampleFormat::Int24 ? 24 : 16);
        FLAC__stream_encoder_set_sample_rate(encoder, rate);
        FLAC__stream_encoder_set_compression_level(encoder, static_cast<uint32_t>(level));
        FLAC__stream_encoder_set_streamable_subset(encoder, subset);
        FLAC__stream_encoder_set_total_samples_estimate(encoder, static_cast<FLAC__uint64>(frames > 0 ? frames : 0));
        FLAC__StreamMetadata* blocks[1] = {tags};
        FLAC__stream_encoder_set_metadata(encoder, blocks, 1);
        const FLAC__StreamEncoderInitStatus status =
            FLAC__stream_encoder_init_stream(encoder, on_write, on_seek, on_tell, nullptr, this);
        if (status == FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            break;
        FLAC__stream_encoder_delete(encoder);
        encoder = nullptr;
        // Rates that a frame header cannot state leave the subset.
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_NOT_STREAMABLE || !subset)
            return refuse(FLAC__StreamEncoderInitStatusString[status]);
    }
    for (std::vector<int32_t>& channel : samples)
        channel.resize(SongRenderer::default_block_length);
    return 0;
}

int FlacWriter::write(const ChannelBuffer* channels, int count)
{
    FLAC__StreamEncoder* encoder = codec ? codec->encoder : nullptr;
    if (!encoder || count < 0)
        return -1;
    const FLAC__int32* planes[2] = {nullptr, nullptr};
    for (int c = 0; c < channel_count; ++c) {
        // Grows only for a block longer than the renderer's usual one.
        if (samples[c].size() < static_cast<std::size_t>(count))
            samples[c].resize(static_cast<std::size_t>(count));
        WavWritter::to_integer_samples(channels[first_channel + c].data(), count, sample_format, samples[c].data());
        planes[c] = samples[c].data();
    }
    if (count > 0 && !FLAC__stream_encoder_process(encoder, planes, static_cast<uint32_t>(count))) {
        fail(ErrorCode::CannotEncode, "cannot write FLAC file " + file_name + ": " +
                                          FLAC__stream_encoder_get_resolved_state_string(encoder));
        return -1;
    }
    return 0;
}

int FlacWriter::close()
{
    FLAC__StreamEncoder* encoder = codec ? codec->encoder : nullptr;
    if (!encoder)
        return -1;
    bool ok = FLAC__stream_encoder_finish(encoder) != 0;
    if (!ok)
        fail(ErrorCode::CannotEncode, "cannot write FLAC file " + file_name + ": " +
                                          FLAC__stream_encoder_get_resolved_state_string(encoder));
    if (file && std::fclose(file) != 0) {
        if (ok)
            fail(ErrorCode::CannotCloseOutput, "cannot close file successfully", ".\n");
        ok = false;
    }
    file = nullptr;
    release();
    return ok ? 0 : -1;
}

void FlacWriter::release()
{
    if (!codec)
        return;
    if (codec->encoder)
        FLAC__stream_encoder_delete(codec->encoder);
    if (codec->tags)
        FLAC__metadata_object_delete(codec->tags);
    delete codec;
    codec = nullptr;
}

void FlacWriter::abandon()
{
    // Deleting an encoder that is still running finishes it, writing through
    // the stream: so the stream goes first and the writes fail harmlessly.
    if (file)
        std::fclose(file);
    file = nullptr;
    release();
}

}  // namespace tonecast

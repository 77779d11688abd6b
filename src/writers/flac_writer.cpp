/*
 * Streams converted samples through libFLAC into an already opened stdio stream and, at close, can
 * rewrite the tag block in place. Opening builds the metadata blocks and starts the encoder, whose
 * output comes back through static callbacks to write_bytes, seek_to and tell on the same object.
 * write_bytes also keeps a copy of the bytes before the first audio frame, which close later
 * parses to find the comments and the padding. A sticky write_failed flag with the first errno
 * links the callbacks to the messages of write and close. Failures of open release both stream and
 * encoder, so a new open can follow directly.
 */
#include "writers/flac_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "common/message_sink.h"
#include "convert/song_renderer.h"
#include "writers/wav_writter.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

namespace tonecast {

// Owns the encoder and the metadata blocks. The encoder just borrows the blocks, so they have to
// outlive it; release deletes in that order. A null pointer means that the part was not made.
struct FlacWriter::Codec {
    FLAC__StreamEncoder* encoder = nullptr;
    FLAC__StreamMetadata* tags = nullptr;
    FLAC__StreamMetadata* seek_table = nullptr;
    FLAC__StreamMetadata* padding = nullptr;
};

FlacWriter::FlacWriter() = default;

// Stored until an open with a FileLayout passes both on; the longer open takes its own level and
// comments instead.
void FlacWriter::set_encoding(int level, Comments comments)
{
    compression_level = level;
    comments_to_write = std::move(comments);
}

// Read by add_layout_blocks during either open, so a change while a file is being written affects
// the next one.
void FlacWriter::set_layout(double seek_seconds, uint32_t padding_bytes)
{
    seek_interval = seek_seconds;
    padding_size = padding_bytes;
}

int FlacWriter::open(std::FILE* stream, const std::string& name, const FileLayout& layout)
{
    return open(stream, name, layout.channel_count, layout.first_channel, layout.sample_format, layout.sample_rate,
                layout.frames, compression_level, comments_to_write);
}

// Prints each failure when a sink is set, but stores just the first. If write fails and close then
// fails too, last_error still gives the cause from write.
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

// libFLAC passes 0 samples for metadata and a positive count for an audio frame. Metadata bytes
// are collected up to the first frame, so an index into the copy is also an offset in a stream
// that began at position 0.
bool FlacWriter::write_bytes(const uint8_t* bytes, std::size_t length, uint32_t frame_samples)
{
    if (frame_samples > 0)
        frames_started = true;
    else if (!frames_started)
        metadata.insert(metadata.end(), bytes, bytes + length);
    const bool ok = file && std::fwrite(bytes, 1, length, file) == length;
    // The first errno is the one worth reporting: later writes may fail for a follow-on reason and
    // would overwrite it.
    if (!ok && !write_failed)
        write_errno = errno;
    write_failed = write_failed || !ok;
    return ok;
}

// False has two meanings, told apart by write_failed: set when pending bytes could not be flushed,
// now or earlier, otherwise the stream cannot seek.
bool FlacWriter::seek_to(uint64_t offset)
{
    if (!file)
        return false;
    // Bytes that cannot be flushed (a full disk) are lost: the file is damaged.
    if (std::fflush(file) != 0) {
        if (!write_failed)
            write_errno = errno;
        write_failed = true;
        return false;
    }
#ifdef _WIN32
    // Plain fseek takes a long, which has 32 bits on Windows and cannot address past 2 GB.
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
    // A stream without a position, such as a pipe, gives -1; offset is then left untouched.
    if (at < 0)
        return false;
    offset = static_cast<uint64_t>(at);
    return true;
}

namespace {

FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                        uint32_t samples, uint32_t, void* writer)
{
    return static_cast<FlacWriter*>(writer)->write_bytes(buffer, bytes, samples) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                        : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus on_seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* writer)
{
    // A pipe cannot go back: the STREAMINFO keeps its count, without the
    // MD5. Bytes that could not be flushed first are an error, not that.
    FlacWriter& self = *static_cast<FlacWriter*>(writer);
    if (self.seek_to(offset))
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    return self.has_write_failed() ? FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR : FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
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
    // Ends a file still open from before, so the state reset below belongs to the new stream
    // alone.
    abandon();
    error = ConversionError{};
    metadata.clear();
    frames_started = false;
    write_failed = false;
    write_errno = 0;
    // Taken before the first check, so that refuse, through abandon, closes the stream on each
    // failing path.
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
    // The limit of two channels also keeps the indexes into samples and planes in write within
    // their arrays.
    if (channels < 1 || channels > 2 || (format != SampleFormat::Int16 && format != SampleFormat::Int24))
        return refuse("FLAC takes 16- or 24-bit samples in one or two channels");

    codec = new Codec;
    FLAC__StreamEncoder*& encoder = codec->encoder;
    FLAC__StreamMetadata*& tags = codec->tags;
    tags = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    for (const auto& [field, value] : comments) {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        // The entry's text is allocated by libFLAC. Appending with copy set to false hands that
        // memory to the tags block, which frees it when deleted.
        if (!tags || !FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, field.c_str(), value.c_str()) ||
            !FLAC__metadata_object_vorbiscomment_append_comment(tags, entry, false))
            return refuse("cannot make the tags");
    }

    if (!add_layout_blocks(sample_rate, frames))
        return refuse("cannot make the seek table");
    // Rounds to the nearest whole rate, as STREAMINFO holds an integer: 44099.6 becomes 44100.
    const uint32_t rate = static_cast<uint32_t>(std::floor(sample_rate + 0.5));
    // Tries the streamable subset first. Only a NOT_STREAMABLE refusal leads to a second pass,
    // with a fresh encoder and the same metadata blocks.
    for (const bool subset : {true, false}) {
        encoder = FLAC__stream_encoder_new();
        if (!encoder)
            return refuse("out of memory");
        FLAC__stream_encoder_set_channels(encoder, static_cast<uint32_t>(channels));
        FLAC__stream_encoder_set_bits_per_sample(encoder, format == SampleFormat::Int24 ? 24 : 16);
        FLAC__stream_encoder_set_sample_rate(encoder, rate);
        FLAC__stream_encoder_set_compression_level(encoder, static_cast<uint32_t>(level));
        FLAC__stream_encoder_set_streamable_subset(encoder, subset);
        // Zero tells libFLAC that the length is unknown.
        FLAC__stream_encoder_set_total_samples_estimate(encoder, static_cast<FLAC__uint64>(frames > 0 ? frames : 0));
        // The comments just before the padding, where closing comments go.
        FLAC__StreamMetadata* blocks[3] = {};
        uint32_t block_count = 0;
        if (codec->seek_table)
            blocks[block_count++] = codec->seek_table;
        blocks[block_count++] = tags;
        if (codec->padding)
            blocks[block_count++] = codec->padding;
        FLAC__stream_encoder_set_metadata(encoder, blocks, block_count);
        const FLAC__StreamEncoderInitStatus status =
            FLAC__stream_encoder_init_stream(encoder, on_write, on_seek, on_tell, nullptr, this);
        if (status == FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            break;
        FLAC__stream_encoder_delete(encoder);
        // encoder is a reference to codec->encoder, so this keeps release from deleting it a
        // second time.
        encoder = nullptr;
        // Rates that a frame header cannot state leave the subset.
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_NOT_STREAMABLE || !subset)
            return refuse(FLAC__StreamEncoderInitStatusString[status]);
    }
    // Sized ahead so that blocks of the usual length need no allocation in write.
    for (std::vector<int32_t>& channel : samples)
        channel.resize(SongRenderer::default_block_length);
    return 0;
}

// Converts the block into one integer plane per channel and encodes them together. A count of 0
// succeeds without reaching the encoder; a negative count or a writer that is not open gives -1
// without a message.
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
        // The errno text says more than the encoder's state, which can only tell that the write
        // callback failed.
        fail(ErrorCode::CannotEncode, "cannot write FLAC file " + file_name + ": " +
                                          (write_failed && write_errno != 0
                                               ? std::string(std::strerror(write_errno))
                                               : FLAC__stream_encoder_get_resolved_state_string(encoder)));
        return -1;
    }
    return 0;
}

// The order matters: finish writes the last frames and the final STREAMINFO, then the comments are
// replaced, then the stdio buffer is flushed and the file closed. After a failure the later steps
// that could print are skipped, but the stream and codec are still released.
int FlacWriter::close()
{
    FLAC__StreamEncoder* encoder = codec ? codec->encoder : nullptr;
    if (!encoder)
        return -1;
    // What libFLAC writes from here on (STREAMINFO again) is no new metadata.
    frames_started = true;
    // The sticky flag is tested as well, so a write that failed earlier cannot end in success.
    bool ok = FLAC__stream_encoder_finish(encoder) != 0 && !write_failed;
    if (!ok)
        fail(ErrorCode::CannotEncode, "cannot write FLAC file " + file_name + ": " +
                                          (write_failed ? std::string(write_errno != 0 ? std::strerror(write_errno)
                                                                                       : "a write failed")
                                                        : FLAC__stream_encoder_get_resolved_state_string(encoder)));
    if (ok && closing_comments)
        ok = write_closing_comments();
    // The last buffered bytes: a full disk shows here, before fclose drops them.
    if (ok && file && (std::fflush(file) != 0 || std::ferror(file) != 0)) {
        fail(ErrorCode::CannotEncode, "cannot write FLAC file " + file_name + ": " + std::strerror(errno));
        ok = false;
    }
    if (file && std::fclose(file) != 0) {
        if (ok)
            fail(ErrorCode::CannotCloseOutput, "cannot close file successfully", ".\n");
        ok = false;
    }
    file = nullptr;
    release();
    return ok ? 0 : -1;
}

// Frees the codec but leaves the stream alone; does nothing when already released.
void FlacWriter::release()
{
    if (!codec)
        return;
    if (codec->encoder)
        FLAC__stream_encoder_delete(codec->encoder);
    for (FLAC__StreamMetadata* block : {codec->tags, codec->seek_table, codec->padding})
        if (block)
            FLAC__metadata_object_delete(block);
    delete codec;
    codec = nullptr;
}

// Also serves open, its refusals and the destructor, and does nothing when neither stream nor
// codec is held.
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

namespace tonecast {

namespace {

// Vorbis comment lengths are little-endian, unlike the big-endian block headers: bytes 2C 01 00 00
// give 300.
uint32_t little32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

void put_little32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

// Writes the 4 header bytes: the type with the last-block flag in its top bit, then a 24-bit
// big-endian length. A length of 300 becomes 00 01 2C.
void put_block_header(std::vector<uint8_t>& out, uint8_t type_and_last, std::size_t length)
{
    out.push_back(type_and_last);
    for (int b = 2; b >= 0; --b)
        out.push_back(static_cast<uint8_t>(length >> (8 * b)));
}

constexpr uint8_t kVorbisCommentType = 4;
constexpr uint8_t kPaddingType = 1;

}  // namespace

// Blocks made before a failure stay in codec, where the caller's refuse frees them. An unknown
// length (frames 0) skips the seek table without an error, since its points are laid out over the
// whole length.
bool FlacWriter::add_layout_blocks(double sample_rate, int64_t frames)
{
    if (seek_interval > 0.0 && frames > 0) {
        // Distance between points in samples: 10 seconds at 44100 give 441000. An interval under
        // half a sample rounds to 0 and is refused below.
        const auto spacing = static_cast<uint32_t>(std::llround(seek_interval * sample_rate));
        codec->seek_table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
        if (!codec->seek_table || spacing == 0 ||
            !FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                codec->seek_table, spacing, static_cast<FLAC__uint64>(frames)) ||
            !FLAC__metadata_object_seektable_template_sort(codec->seek_table, true))
            return false;
    }
    if (padding_size > 0) {
        codec->padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
        if (!codec->padding)
            return false;
        codec->padding->length = padding_size;
    }
    return true;
}

// Runs after the encoder has finished. It works from the copy of the metadata and overwrites just
// the comment and padding blocks, so the STREAMINFO that finish updated on disk stays as it is and
// the audio frames do not move.
bool FlacWriter::write_closing_comments()
{
    const Comments added = closing_comments();
    const auto refuse = [&](const char* why) {
        fail(ErrorCode::CannotEncode, "cannot write FLAC file " + file_name + ": " + why);
        return false;
    };
    // The blocks as libFLAC wrote them: "fLaC", then a 4-byte header each.
    std::size_t at = 4;
    std::size_t comment_at = 0;  // of the comment block, when the padding follows it
    bool after_comments = false;
    // Walks from header to header until a padding block directly follows a comment block.
    // STREAMINFO, for example, has its header at 4 and 34 bytes of body, so the next header is at
    // 42.
    while (at + 4 <= metadata.size()) {
        const uint8_t type = metadata[at] & 0x7f;
        if (type == kPaddingType && after_comments)
            break;
        after_comments = type == kVorbisCommentType;
        if (after_comments)
            comment_at = at;
        at += 4 + (static_cast<std::size_t>(metadata[at + 1]) << 16 | static_cast<std::size_t>(metadata[at + 2]) << 8 |
                   metadata[at + 3]);
    }
    // Running off the end means that no such pair was found, even if the last block seen held
    // comments.
    if (at + 4 > metadata.size() || !after_comments)
        return refuse("no padding after the comments");
    const std::size_t comment_length = at - comment_at - 4;
    const std::size_t padding_length = static_cast<std::size_t>(metadata[at + 1]) << 16 |
                                       static_cast<std::size_t>(metadata[at + 2]) << 8 | metadata[at + 3];
    // The padding keeps its last-block flag; losing it would make a reader take the first audio
    // frame for another block.
    const uint8_t padding_last = metadata[at] & 0x80;
    const uint8_t* body = metadata.data() + comment_at + 4;
    // The body is a vendor length, the vendor text, a comment count, then the comments, each with
    // its own length. The two fixed fields account for the 8 bytes tested next.
    const uint32_t vendor_length = little32(body);
    if (comment_length < 8u + vendor_length)
        return refuse("a damaged comment block");

    // The same vendor and comments, the closing ones after them, then what
    // is left of the padding: together as long as before.
    std::vector<uint8_t> body_out(body, body + 4 + vendor_length);
    // The count is the old one plus the new: 3 comments and 2 closing ones give 5.
    put_little32(body_out, little32(body + 4 + vendor_length) + static_cast<uint32_t>(added.size()));
    body_out.insert(body_out.end(), body + 8 + vendor_length, body + comment_length);
    for (const auto& [field, value] : added) {
        const std::string entry = field + "=" + value;
        put_little32(body_out, static_cast<uint32_t>(entry.size()));
        body_out.insert(body_out.end(), entry.begin(), entry.end());
    }
    // Space after the comment header, the padding's own header included. With 100 bytes of
    // comments and 1024 of padding it is 1128; closing comments taking 50 bytes leave 1128 - 150 -
    // 4 = 974 of padding. An exact fit leaves a padding block of length 0.
    const std::size_t room = comment_length + 4 + padding_length;
    if (body_out.size() + 4 > room)
        return refuse("the closing comments do not fit the padding");
    std::vector<uint8_t> blocks;
    blocks.reserve(room + 4);
    put_block_header(blocks, metadata[comment_at], body_out.size());
    blocks.insert(blocks.end(), body_out.begin(), body_out.end());
    put_block_header(blocks, static_cast<uint8_t>(padding_last | kPaddingType), room - body_out.size() - 4);
    // Fills the shortened padding with zeros and brings the total to both old blocks with their
    // headers, 1132 bytes in that example.
    blocks.resize(room + 4, 0);
    // comment_at serves as a file offset here, which holds as long as the stream was at its start
    // when opened.
    if (!seek_to(comment_at) || std::fwrite(blocks.data(), 1, blocks.size(), file) != blocks.size()) {
        write_failed = true;
        return refuse("cannot write the closing comments");
    }
    return true;
}

}  // namespace tonecast

/*
 * Feeds samples to libopusenc, whose callbacks send the finished pages to a stdio stream that the
 * writer owns from open on. open makes the tags and the encoder, write interleaves and encodes,
 * and close drains the encoder, patches late comments into the tags page already written and
 * closes the stream. The callbacks record trouble in write_failed, which write and close check
 * after calling the encoder. A failed open closes the stream as well, and the build without an
 * encoder keeps to that.
 */
#include "collection/opus_writer.h"

#include <algorithm>
#include <cstdint>

#include "collection/gain_tags.h"
#include "collection/interleaved_frames.h"
#include "common/message_sink.h"
#include "convert/song_renderer.h"

#ifdef TONECAST_HAVE_OPUS
#include <opusenc.h>
#endif

namespace tonecast {

#ifdef TONECAST_HAVE_OPUS
// Both stay null until open gets that far, so release can clean up after an open that stopped
// halfway.
struct OpusWriter::Codec {
    OggOpusEnc* encoder = nullptr;
    OggOpusComments* comments = nullptr;
};
#else
struct OpusWriter::Codec {};
#endif

OpusWriter::OpusWriter() = default;

OpusWriter::~OpusWriter()
{
    // A file that was not closed is dropped as it stands: the encoder is not drained, so its end
    // may be missing.
    abandon();
}

bool OpusWriter::available()
{
#ifdef TONECAST_HAVE_OPUS
    return true;
#else
    return false;
#endif
}

bool OpusWriter::write_bytes(const unsigned char* bytes, std::size_t length)
{
    // head has to see the stream from its first byte, so the provider must be set before the first
    // page goes out.
    if (closing_comments && !head.complete())
        head.observe(bytes, length);
    const bool ok = file && std::fwrite(bytes, 1, length, file) == length;
    // One failure sticks until the next open, even if later writes succeed.
    write_failed = write_failed || !ok;
    return ok;
}

bool OpusWriter::flush()
{
    const bool ok = file && std::fflush(file) == 0;
    write_failed = write_failed || !ok;
    return ok;
}

int OpusWriter::fail(const char* why)
{
    if (messages)
        messages->print("Error: cannot write Opus file %s: %s\n", file_name.c_str(), why);
    // This closes the stream, so after a failed open the caller must not close it again.
    abandon();
    return -1;
}

#ifdef TONECAST_HAVE_OPUS

namespace {

int on_write(void* writer, const unsigned char* bytes, opus_int32 length)
{
    // libopusenc takes 0 as success and anything else as failure, the reverse of write_bytes.
    return static_cast<OpusWriter*>(writer)->write_bytes(bytes, static_cast<std::size_t>(length)) ? 0 : 1;
}

int on_close(void* writer)
{
    // The file itself is closed by the writer, which sees that close's result.
    return static_cast<OpusWriter*>(writer)->flush() ? 0 : 1;
}

// FNV-1a over the tags: the same song gets the same serial number.
opus_int32 serial_number(const OpusWriter::Comments& comments)
{
    uint32_t hash = 2166136261u;
    // The line feed ends each text, so that the pairs "ab", "c" and "a", "bc" feed different bytes
    // to the hash.
    for (const auto& [field, value] : comments)
        for (const std::string* text : {&field, &value})
            for (const char c : *text + '\n') {
                hash ^= static_cast<unsigned char>(c);
                hash *= 16777619u;
            }
    // The mask clears the sign bit, so the number is never negative.
    return static_cast<opus_int32>(hash & 0x7fffffffu);
}

}  // namespace

int OpusWriter::open(std::FILE* stream, const std::string& name, int channels, int first, double sample_rate,
                     int bitrate, const Comments& comments)
{
    // A song still open on this writer is thrown away, its stream closed, before the new stream is
    // taken.
    abandon();
    file = stream;
    file_name = name;
    channel_count = channels;
    first_channel = first;
    write_failed = false;
    head = OpusTagsPatch{};
    if (channels < 1 || channels > 2)
        return fail("Opus output takes one or two channels");
    if (sample_rate != kSampleRate)
        return fail("Opus output is rendered at 48000 Hz");
    if (bitrate < kMinBitrate || bitrate > kMaxBitrate)
        return fail("the bitrate is outside 6000 to 512000 bits per second");

    codec = new Codec;
    codec->comments = ope_comments_create();
    if (!codec->comments)
        return fail("out of memory");
    for (const auto& [field, value] : comments)
        if (!GainTags::is_replaygain_field(field) && ope_comments_add(codec->comments, field.c_str(), value.c_str()) != OPE_OK)
            return fail("cannot make the tags");

    const OpusEncCallbacks callbacks = {on_write, on_close};
    int error = OPE_OK;
    // The encoder hands this pointer back to the callbacks, so the writer must stay at its address
    // while a song is open.
    codec->encoder = ope_encoder_create_callbacks(&callbacks, this, codec->comments, static_cast<opus_int32>(kSampleRate),
                                                  channels, 0, &error);
    if (!codec->encoder)
        return fail(ope_strerror(error));
    // The serial number and the padding shape the header pages, so they are set before any sample
    // is written. The chain stops at the first failure and error keeps its code. The hash also
    // covers the ReplayGain fields left out of the tags above.
    if ((error = ope_encoder_ctl(codec->encoder, OPE_SET_SERIALNO(serial_number(comments)))) != OPE_OK ||
        (error = ope_encoder_ctl(codec->encoder, OPUS_SET_BITRATE(bitrate))) != OPE_OK ||
        (error = ope_encoder_ctl(codec->encoder, OPE_SET_COMMENT_PADDING(kCommentPadding))) != OPE_OK)
        return fail(ope_strerror(error));
    interleaved.resize(static_cast<std::size_t>(SongRenderer::default_block_length) * static_cast<std::size_t>(channels));
    return 0;
}

int OpusWriter::write(const ChannelBuffer* channels, int count)
{
    OggOpusEnc* encoder = codec ? codec->encoder : nullptr;
    if (!encoder || count < 0)
        return -1;
    // Held within full scale, as the integer formats are.
    interleave_frames(channels, first_channel, channel_count, count, true, interleaved);
    // A count of 0 skips the encoder but still reports an earlier failed write.
    const int error = count > 0 ? ope_encoder_write_float(encoder, interleaved.data(), count) : OPE_OK;
    if (error != OPE_OK || write_failed) {
        if (messages)
            messages->print("Error: cannot write Opus file %s: %s\n", file_name.c_str(),
                            error != OPE_OK ? ope_strerror(error) : "write failed");
        // The stream stays open here, unlike after a failed open: the caller still has to call
        // close or abandon.
        return -1;
    }
    return 0;
}

int OpusWriter::close()
{
    OggOpusEnc* encoder = codec ? codec->encoder : nullptr;
    if (!encoder)
        return -1;
    // Draining writes the last pages and must come before the closing comments, which move the
    // stream's position back to the tags page. on_close only flushes, so the file is still open
    // for them.
    const int error = ope_encoder_drain(encoder);
    bool ok = error == OPE_OK && !write_failed;
    if (!ok && messages)
        messages->print("Error: cannot write Opus file %s: %s\n", file_name.c_str(),
                        error != OPE_OK ? ope_strerror(error) : "write failed");
    if (ok && closing_comments)
        ok = write_closing_comments();
    // The last buffered bytes: a full disk shows here, before fclose drops them.
    if (ok && file && (std::fflush(file) != 0 || std::ferror(file) != 0)) {
        if (messages)
            messages->print("Error: cannot write Opus file %s: write failed\n", file_name.c_str());
        ok = false;
    }
    // The stream is closed even after a failure, but a second message is printed only if nothing
    // failed before.
    if (file && std::fclose(file) != 0) {
        if (messages && ok)
            messages->print("Error: cannot close file successfully.\n");
        ok = false;
    }
    // Cleared before release, so a callback from there finds no stream and a later abandon cannot
    // close it twice.
    file = nullptr;
    release();
    return ok ? 0 : -1;
}

bool OpusWriter::write_closing_comments()
{
    std::string why;
    // The provider is asked only now, after the drain. Its comments must fit in what the padding
    // leaves, or add refuses them all.
    bool ok = head.add(closing_comments(), why);
    if (ok) {
        const std::vector<unsigned char> page = head.page();
        // The flush brings out errors of the earlier pages first. The position is left just behind
        // the tags page, so nothing may be written to the stream after this.
        ok = std::fflush(file) == 0 && std::fseek(file, static_cast<long>(head.page_offset()), SEEK_SET) == 0 &&
             std::fwrite(page.data(), 1, page.size(), file) == page.size();
        if (!ok)
            why = "cannot write the closing comments";
    }
    if (!ok && messages)
        messages->print("Error: cannot write Opus file %s: %s\n", file_name.c_str(), why.c_str());
    return ok;
}

void OpusWriter::release()
{
    if (!codec)
        return;
    // Destroying an encoder that was not drained calls the close callback,
    // which finds no stream by then.
    if (codec->encoder)
        ope_encoder_destroy(codec->encoder);
    if (codec->comments)
        ope_comments_destroy(codec->comments);
    delete codec;
    codec = nullptr;
}

#else

int OpusWriter::open(std::FILE* stream, const std::string& name, int, int, double, int, const Comments&)
{
    // The stream is stored first so that fail can close it, as the other build does.
    file = stream;
    file_name = name;
    return fail("this build has no Opus encoder");
}

int OpusWriter::write(const ChannelBuffer*, int)
{
    return -1;
}

int OpusWriter::close()
{
    abandon();
    return -1;
}

void OpusWriter::release() {}

#endif

void OpusWriter::abandon()
{
    // The stream goes first, so that whatever the encoder still writes on
    // its way out fails harmlessly.
    if (file)
        std::fclose(file);
    file = nullptr;
    release();
}

}  // namespace tonecast

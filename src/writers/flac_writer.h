#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/channel_buffer.h"
#include "common/conversion_error.h"
#include "common/enums.h"
#include "writers/file_writer.h"

namespace tonecast {

class MessageSink;

// Writes one FLAC file through libFLAC: 16- or 24-bit samples, the same
// integers that a WAV file of that format holds, taken from a run of
// consecutive channel buffers; a VORBIS_COMMENT block with the tags; the
// streamable subset where the rate allows it. The sample count is stated
// from the start, and at close libFLAC seeks back to put the MD5 into the
// STREAMINFO block. Built only where libFLAC is found (the target
// tonecast_flac), whose users see TONECAST_HAVE_FLAC defined.
// Optionally (set_layout) a SEEKTABLE with a point every so many seconds
// and a PADDING block after the comments, which tag editors fill in place;
// comments known only at the end (set_closing_comments) go into that
// padding at close. Any write that fails, the last buffered bytes and the
// seek back included, fails close.
class FlacWriter final : public FileWriter {
public:
    using Comments = std::vector<std::pair<std::string, std::string>>;

    FlacWriter();
    ~FlacWriter() override;
    FlacWriter(const FlacWriter&) = delete;
    FlacWriter& operator=(const FlacWriter&) = delete;

    void set_message_sink(MessageSink* sink) override { messages = sink; }
    // What open with a layout uses: libFLAC's level, 0 to 8, and the tags.
    void set_encoding(int level, Comments comments);
    // A seek point every seek_seconds (0: no SEEKTABLE) and a PADDING block
    // of padding_bytes (0: none) after the VORBIS_COMMENT block.
    void set_layout(double seek_seconds, uint32_t padding_bytes);
    // Called at close, once every sample is written: comments appended to
    // the VORBIS_COMMENT block out of the padding (close fails when they
    // do not fit). Needs a padding block and a seekable stream.
    void set_closing_comments(std::function<Comments()> provider) { closing_comments = std::move(provider); }

    // Takes the stream, which close or abandon closes. 0, or -1 after a
    // message (the stream closed). level: libFLAC's 0 to 8.
    int open(std::FILE* stream, const std::string& name, int channel_count, int first_channel, SampleFormat format,
             double sample_rate, int64_t frames, int level, const Comments& comments);
    int open(std::FILE* stream, const std::string& name, const FileLayout& layout) override;
    int write(const ChannelBuffer* channels, int count) override;
    // Finishes the stream and closes the file: 0, or -1 after a message.
    int close() override;
    // Closes the file as it stands, for an output being thrown away.
    void abandon() override;
    bool is_open() const override { return file != nullptr; }
    const ConversionError& last_error() const override { return error; }

    // libFLAC's callbacks, on the writer's own stream.
    // frame_samples is 0 for metadata, which is kept until the first frame for
    // the closing comments.
    bool write_bytes(const uint8_t* bytes, std::size_t length, uint32_t frame_samples);
    bool seek_to(uint64_t offset);
    bool tell(uint64_t& offset);
    bool has_write_failed() const { return write_failed; }

private:
    void release();
    // Adds the seek table and the padding to the encoder's blocks.
    bool add_layout_blocks(double sample_rate, int64_t frames);
    // Rewrites the comment block and the padding after it with the closing
    // comments: true, or false after a failure.
    bool write_closing_comments();
    // Prints the failure's line; keeps the first since open.
    void fail(ErrorCode code, const std::string& message, const char* ending = "\n");

    std::FILE* file = nullptr;
    std::string file_name;
    // libFLAC's encoder and comment block, whose types are anonymous structs.
    struct Codec;
    Codec* codec = nullptr;
    int channel_count = 0;
    int first_channel = 0;
    SampleFormat sample_format = SampleFormat::Int16;
    std::vector<int32_t> samples[2];
    MessageSink* messages = nullptr;
    int compression_level = 8;
    Comments comments_to_write;
    double seek_interval = 0.0;
    uint32_t padding_size = 0;
    std::function<Comments()> closing_comments;
    std::vector<uint8_t> metadata;  // the bytes before the first frame
    bool frames_started = false;
    bool write_failed = false;  // a write or a flush failed: the file is damaged
    int write_errno = 0;        // why the first one failed
    ConversionError error;
};

}  // namespace tonecast

#pragma once

#include <cstdint>
#include <cstdio>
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
    bool write_bytes(const uint8_t* bytes, std::size_t length);
    bool seek_to(uint64_t offset);
    bool tell(uint64_t& offset);

private:
    void release();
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
    ConversionError error;
};

}  // namespace tonecast

#pragma once

#include <functional>
#include <string>

#include "collection/opus_writer.h"
#include "common/message_sink.h"
#include "writers/file_writer.h"

namespace tonecast {

// An OpusWriter as one of the files of an OutputSet: the same interface as
// the WAV and FLAC writers, its messages kept as the failure's value.
class OpusFileWriter final : public FileWriter {
public:
    using Comments = OpusWriter::Comments;

    void set_encoding(int bitrate, Comments comments);
    void set_closing_comments(std::function<Comments()> provider);

    void set_message_sink(MessageSink* sink) override { forwarded.target = sink; }
    int open(std::FILE* stream, const std::string& name, const FileLayout& layout) override;
    int write(const ChannelBuffer* channels, int count) override;
    int close() override;
    void abandon() override { writer.abandon(); }
    bool is_open() const override { return writer.is_open(); }
    const ConversionError& last_error() const override { return error; }

private:
    // Keeps the first failure's line as the error and passes it on.
    struct Forward final : MessageSink {
        void write(const char* text, std::size_t length) override;
        MessageSink* target = nullptr;
        ConversionError* error = nullptr;
    };

    int failed();

    OpusWriter writer;
    int bitrate = OpusWriter::kDefaultBitrate;
    Comments comments;
    Forward forwarded;
    ConversionError error;
};

}  // namespace tonecast

#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/conversion_error.h"
#include "common/enums.h"
#include "convert/sample_sink.h"

namespace tonecast {

class MessageSink;

// What one output file holds of the rendered blocks.
struct FileLayout {
    int channel_count = 1;  // channels in the file
    int first_channel = 0;  // the block's channel that is the file's first
    SampleFormat sample_format = SampleFormat::Int16;
    double sample_rate = 44100.0;
    int64_t frames = 0;  // the count stated from the start; 0 when unknown
};

// A writer of one output file in some container (WAV, FLAC): a sink that
// takes a stream opened by its caller and ends the file at close.
class FileWriter : public SampleSink {
public:
    // Takes the stream, which close or abandon closes; name is what
    // messages call it. 0, or -1 after a message (the stream closed).
    virtual int open(std::FILE* stream, const std::string& name, const FileLayout& layout) = 0;
    // Where its messages go (standard output unless one is given).
    virtual void set_message_sink(MessageSink* sink) = 0;
    // Finishes the file and closes it: 0, or -1 after a message.
    virtual int close() = 0;
    // Closes the file as it stands, silently: for an output being thrown away.
    virtual void abandon() = 0;
    virtual bool is_open() const = 0;
    // The first failure since open; no error while all went well.
    virtual const ConversionError& last_error() const = 0;
};

}  // namespace tonecast

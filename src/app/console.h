#pragma once

#include <cstdio>

#include "common/message_sink.h"

namespace tonecast {

// The console of one run: standard output, or standard error when the WAV
// stream itself goes to standard output. It knows whether a line is open
// (the progress dots), so an error always starts on a line of its own.
class Console final : public MessageSink {
public:
    void use_standard_error() { stream = stderr; }

    void write(const char* text, std::size_t length) override;
    // One progress dot, shown at once.
    void dot();
    // Ends the open line, if there is one.
    void end_line();
    void flush() { std::fflush(stream); }

private:
    std::FILE* stream = stdout;
    bool line_open = false;
};

}  // namespace tonecast

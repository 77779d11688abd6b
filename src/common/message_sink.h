#pragma once

#include <cstddef>

namespace tonecast {

// Where the library's messages go. The library never prints: a front end
// decides where lines end up (standard output, standard error, a log), and
// a message that starts a new line can end a progress line first.
class MessageSink {
public:
    virtual ~MessageSink();

    virtual void write(const char* text, std::size_t length) = 0;

    // printf-style formatting into write; long messages are cut at 4 KB.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Standard output, unbuffered by the sink itself: what a component
    // uses when nobody gave it a sink.
    static MessageSink& standard_output();
    // Takes every message and keeps none: for a caller that reads the
    // failures' values instead.
    static MessageSink& discarded();
};

}  // namespace tonecast

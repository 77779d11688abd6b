/*
 * Formats messages into a fixed stack buffer and hands the bytes to a virtual write, which either
 * passes them to stdout or drops them.
 */
#include "common/message_sink.h"

#include <cstdarg>
#include <cstdio>

namespace tonecast {

namespace {

class StdoutSink final : public MessageSink {
public:
    void write(const char* text, std::size_t length) override { std::fwrite(text, 1, length, stdout); }
};

class DiscardingSink final : public MessageSink {
public:
    void write(const char*, std::size_t) override {}
};

}  // namespace

MessageSink::~MessageSink() = default;

void MessageSink::print(const char* format, ...)
{
    char text[4096];
    std::va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had: a 5000-byte message is written
    // as 4095 bytes, the buffer's last byte being the null. An empty result or a formatting error
    // writes nothing.
    if (length > 0)
        write(text, static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length) : sizeof text - 1);
}

MessageSink& MessageSink::standard_output()
{
    // Stateless, so one shared instance is safe on every thread.
    static StdoutSink sink;
    return sink;
}

MessageSink& MessageSink::discarded()
{
    static DiscardingSink sink;
    return sink;
}

}  // namespace tonecast

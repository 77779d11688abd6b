#pragma once

#include <cstddef>
#include <string>

#include "common/message_sink.h"

namespace tonecast {

// Keeps the messages of one file's or one song's conversion, for the
// manifest and the summary, instead of printing them.
class CapturedMessages final : public MessageSink {
public:
    void write(const char* text, std::size_t length) override { captured.append(text, length); }

    const std::string& text() const { return captured; }
    // The first line without its "Error: " and its full stop: the cause,
    // as later lines only tell what it led to. Empty when none came.
    std::string first_error() const;

private:
    std::string captured;
};

}  // namespace tonecast

#pragma once

#include <algorithm>
#include <string>

#include "common/message_sink.h"
#include "tonecast/status.hpp"

namespace tonecast {

// Keeps what the library's parts report, so that it can travel back to the
// caller as a status's message rather than be printed.
class CapturedText final : public MessageSink {
public:
    // A player that reports without end keeps only the first lines.
    void write(const char* text, std::size_t length) override
    {
        if (text_.size() < max_length)
            text_.append(text, std::min(length, max_length - text_.size()));
    }
    void clear() { text_.clear(); }
    // A failure with the captured lines, each without its "Error: " and its
    // line end, or the code's generic text when nothing was reported.
    Status failure(StatusCode code) const;

private:
    static constexpr std::size_t max_length = 16384;
    std::string text_;
};

}  // namespace tonecast

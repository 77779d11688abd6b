#pragma once

#include <cstddef>
#include <string>

#include "common/message_sink.h"

namespace tonecast {

// Keeps the messages that a test's component prints, for the test to read.
class CapturedMessages final : public MessageSink {
public:
    void write(const char* text, std::size_t length) override { captured.append(text, length); }

    const std::string& text() const { return captured; }

private:
    std::string captured;
};

}  // namespace tonecast

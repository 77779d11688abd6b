#pragma once

#include "common/channel_buffer.h"

namespace tonecast {

// Where rendered blocks go: a WAV writer, float buffers, an encoder.
// The buffers hold one channel each, samples on the 16-bit scale.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    // 0, or -1 after reporting why; the conversion stops at the first
    // failure. A positive value says the sink has all it needs: the
    // recording ends there, successfully.
    virtual int write(const ChannelBuffer* channels, int count) = 0;
};

}  // namespace tonecast

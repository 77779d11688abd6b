#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/channel_buffer.h"

namespace tonecast {

// The encoders' and meters' input: count frames of channel_count channels,
// from channels[first_channel] on, interleaved on a full scale of 1.0 (and,
// with clamp, held within it). The buffer grows only for a block longer
// than any before.
inline void interleave_frames(const ChannelBuffer* channels, int first_channel, int channel_count, int count,
                              bool clamp, std::vector<float>& interleaved)
{
    const std::size_t needed = static_cast<std::size_t>(count) * static_cast<std::size_t>(channel_count);
    if (interleaved.size() < needed)
        interleaved.resize(needed);
    for (int c = 0; c < channel_count; ++c) {
        const float* in = channels[first_channel + c].data();
        for (int i = 0; i < count; ++i) {
            const float sample = in[i] * (1.0f / 32768.0f);
            interleaved[static_cast<std::size_t>(i * channel_count + c)] =
                clamp ? std::clamp(sample, -1.0f, 1.0f) : sample;
        }
    }
}

}  // namespace tonecast

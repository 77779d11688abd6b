#pragma once

#include <vector>

#include "convert/sample_sink.h"

namespace tonecast {

// Keeps every rendered sample, one growing float array per channel: for a
// program that embeds the converter and wants the sound itself.
class FloatBufferSink final : public SampleSink {
public:
    explicit FloatBufferSink(int channel_count) : samples(static_cast<std::size_t>(channel_count)) {}
    int write(const ChannelBuffer* channels, int count) override;

    const std::vector<float>& channel(int index) const { return samples[static_cast<std::size_t>(index)]; }
    int channel_count() const { return static_cast<int>(samples.size()); }

private:
    std::vector<std::vector<float>> samples;
};

}  // namespace tonecast

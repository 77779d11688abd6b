#pragma once

#include <memory>
#include <vector>

#include "common/channel_buffer.h"
#include "convert/sample_sink.h"

namespace tonecast {

// Multiplies every sample by one factor on the way to its sinks (the
// normalisation's gain, before any format conversion). The scaled blocks
// are copies in buffers made at construction; a factor of 1 passes the
// blocks through untouched.
class ScaleSink final : public SampleSink {
public:
    ScaleSink(int channel_count, double factor, std::vector<SampleSink*> targets);

    int write(const ChannelBuffer* channels, int count) override;

private:
    int channel_count;
    float factor;
    std::vector<SampleSink*> sinks;
    std::unique_ptr<ChannelBuffer[]> scaled;
};

}  // namespace tonecast

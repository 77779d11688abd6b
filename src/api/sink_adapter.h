#pragma once

#include <memory>
#include <vector>

#include "convert/sample_sink.h"
#include "tonecast/sinks.hpp"

namespace tonecast {

// Hands the renderer's blocks (16-bit scale) to the public sinks on a full
// scale of 1.0. The scratch arrays are sized once, for the longest block.
class SinkAdapter final : public SampleSink {
public:
    SinkAdapter(const std::vector<Sink*>& sinks, int channel_count, int max_block);
    int write(const ChannelBuffer* channels, int count) override;
    // The first sink failure, if any.
    const Status& status() const { return status_; }

private:
    const std::vector<Sink*>& sinks_;
    int channel_count_;
    int max_block_;
    std::unique_ptr<float[]> scratch_;
    std::vector<const float*> pointers_;
    Status status_;
};

}  // namespace tonecast

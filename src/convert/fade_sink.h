#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/channel_buffer.h"
#include "convert/sample_sink.h"

namespace tonecast {

// Fades out the end of a recording on its way to the sinks: over the last
// fade_samples of record_samples the gain falls linearly in decibels from
// 0 dB at the fade's first sample to -60 dB, and the last sample is 0
// (silence). The float samples are faded before any sink converts them, so
// every format holds the same fade. Blocks before the fade pass untouched;
// faded ones are copied into buffers made at construction.
class FadeSink final : public SampleSink {
public:
    static constexpr double kFloorDecibels = -60.0;

    FadeSink(int channel_count, int64_t record_samples, int64_t fade_samples, std::vector<SampleSink*> targets);

    // The gain of sample `index` (0-based) of a fade of `length` samples.
    static double gain(int64_t index, int64_t length);

    int write(const ChannelBuffer* channels, int count) override;

private:
    int channel_count;
    int64_t fade_start;
    int64_t fade_length;
    int64_t position = 0;
    std::vector<SampleSink*> sinks;
    std::unique_ptr<ChannelBuffer[]> faded;
};

}  // namespace tonecast

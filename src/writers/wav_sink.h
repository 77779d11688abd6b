#pragma once

#include "convert/sample_sink.h"

namespace tonecast {

class WavWritter;

// A WAV writer as a sink; the writer takes its own channels from the block.
class WavSink final : public SampleSink {
public:
    explicit WavSink(WavWritter& target) : writer(target) {}
    int write(const ChannelBuffer* channels, int count) override;

private:
    WavWritter& writer;
};

}  // namespace tonecast

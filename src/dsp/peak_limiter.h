#pragma once

namespace tonecast {

// Keeps every output sample within full scale when the sources together can
// exceed it (the Spectrum's speaker on top of the chip, six channels of a
// second chip): where a sample would pass the threshold the gain of every
// channel drops at once to what keeps it there, then recovers towards 1
// over the release time. A block in which nothing would pass, with the gain
// back at 1, is left untouched, bit for bit, so music that never reaches
// full scale keeps its samples.
class PeakLimiter {
public:
    // The internal scale's largest value that every format holds.
    static constexpr float threshold = 32767.0f;
    // The time constant of the recovery: back within 1 % in half a second.
    static constexpr double release_seconds = 0.1;

    void configure(double sample_rate);
    void reset() { distance = 0.0; }

    // Limits count samples of each channel in place.
    void process(float* const* channels, int channel_count, int count);

    double current_gain() const { return 1.0 - distance; }
    bool has_limited() const { return limited; }

private:
    friend class PeakLimiterProbe; // the tests compare limit with limit_plain

    // Up to this many samples at a time: their peaks and gains sit in
    // arrays on the stack between the passes.
    static constexpr int chunk = 64;

    // In chunks: the peaks across the channels, then the gain recursion
    // alone, then the channels scaled; the same bits as limit_plain.
    void limit(float* const* channels, int channel_count, int count);
    // The plain path: one sample at a time.
    void limit_plain(float* const* channels, int channel_count, int count);
    void limit_chunk(float* const* channels, int channel_count, int offset, int count);

    // The gain's distance below 1, in double: a float's steps near 1 are
    // too coarse for the recovery's. Kept as the distance so that a
    // sample's recovery is one multiplication, the only step that each
    // sample waits for.
    double distance = 0.0;
    // Per sample, the distance shrinks by this factor.
    double decay = 1.0;
    bool limited = false;
};

}  // namespace tonecast

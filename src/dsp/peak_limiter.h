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
    void reset() { gain = 1.0; }

    // Limits count samples of each channel in place.
    void process(float* const* channels, int channel_count, int count);

    double current_gain() const { return gain; }
    bool has_limited() const { return limited; }

private:
    void limit(float* const* channels, int channel_count, int count);

    // In double: a float's steps near 1 are too coarse for the recovery's.
    double gain = 1.0;
    // Per sample, the gain closes this fraction of its distance to 1.
    double recovery = 0.0;
    bool limited = false;
};

}  // namespace tonecast

#pragma once

#include <cstdint>
#include <optional>

#include "endings/silence_result.h"

namespace tonecast {

// Follows a song's output block by block and tells where its music ends.
// The blocks are the final float samples on the 16-bit scale (32768 = full
// scale), one array per channel. A sample is silent when it is below one
// 16-bit step (|x| < 1) on every channel; anything else, NaN included, is
// sound. Once a run of at least `silence_seconds` of silence has followed a
// sound, the song ends one second after that sound; silence before the
// first sound never ends it, and later sound does not undo the end.
class SilenceTracker {
public:
    // silence_seconds 0 turns the ending by silence off; the rate must be
    // positive and the seconds finite and not negative.
    SilenceTracker(double sample_rate, double silence_seconds);

    // `position` is the absolute index of the block's first sample: the
    // first block may start anywhere (after a skip), each later one must
    // follow the previous one without a gap or an overlap.
    void feed(const float* const* channels, int channel_count, int count, int64_t position);

    std::optional<int64_t> first_sound() const { return first; }
    std::optional<int64_t> last_sound() const { return last; }
    bool silence_reached() const { return ending_sound.has_value(); }
    // The song's end (exclusive) by its silence, at most what was rendered.
    std::optional<int64_t> end() const;
    int64_t rendered() const { return next_position; }
    SilenceResult result() const;

private:
    bool sounds(const float* const* channels, int channel_count, int index) const;
    void note_sound(int64_t position);

    double rate;
    int64_t silence_samples;  // 0 = off
    int64_t one_second;
    bool started = false;
    int64_t next_position = 0;
    std::optional<int64_t> first;
    std::optional<int64_t> last;
    std::optional<int64_t> ending_sound;  // the sound the first long silence followed
};

}  // namespace tonecast

/*
 * Scans the output sample by sample, keeps the first and last sounding positions, and fixes the
 * ending sound the first time the silence after a sound is long enough. That test runs both when a
 * new sound closes a gap and at a block's end, so where the blocks are cut does not change which
 * sound is chosen. Gaps are measured between absolute positions, which is why blocks must be
 * contiguous.
 */
#include "endings/silence_tracker.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tonecast {

SilenceTracker::SilenceTracker(double sample_rate, double silence_seconds) : rate(sample_rate)
{
    // Negated so that NaN, for which the comparison is false, is rejected too.
    if (!(sample_rate > 0.0) || !std::isfinite(sample_rate))
        throw std::invalid_argument("silence tracker: the sample rate must be positive");
    if (!(silence_seconds >= 0.0) || !std::isfinite(silence_seconds))
        throw std::invalid_argument("silence tracker: the silence must be 0 or more seconds");
    one_second = std::llround(sample_rate);
    // A silence shorter than one sample still needs one silent sample.
    silence_samples = silence_seconds > 0.0 ? std::max<int64_t>(1, std::llround(silence_seconds * sample_rate)) : 0;
}

void SilenceTracker::feed(const float* const* channels, int channel_count, int count, int64_t position)
{
    if (channel_count < 1 || count < 0 || position < 0)
        throw std::invalid_argument("silence tracker: a block needs a channel, a count and a position");
    if (started && position != next_position)
        throw std::invalid_argument("silence tracker: blocks must follow each other");
    started = true;
    for (int i = 0; i < count; ++i)
        if (sounds(channels, channel_count, i))
            note_sound(position + i);
    next_position = position + count;
    // The silence at the block's end may already be long enough.
    if (last && !ending_sound && silence_samples > 0 && next_position - *last - 1 >= silence_samples)
        ending_sound = last;
}

bool SilenceTracker::sounds(const float* const* channels, int channel_count, int index) const
{
    for (int c = 0; c < channel_count; ++c)
        if (!(std::fabs(channels[c][index]) < 1.0f))
            return true;
    return false;
}

void SilenceTracker::note_sound(int64_t position)
{
    // Must run before last moves on: with last at 99, a sound at 200 closes a gap of 200 - 99 - 1
    // = 100 silent samples.
    if (last && !ending_sound && silence_samples > 0 && position - *last - 1 >= silence_samples)
        ending_sound = last;
    if (!first)
        first = position;
    last = position;
}

std::optional<int64_t> SilenceTracker::end() const
{
    if (!ending_sound)
        return std::nullopt;
    // Until a full second has been rendered after the ending sound, this is the rendered end and
    // grows with it.
    return std::min(*ending_sound + 1 + one_second, next_position);
}

SilenceResult SilenceTracker::result() const
{
    SilenceResult r;
    r.sample_rate = rate;
    r.rendered = next_position;
    r.first_sound = first;
    r.last_sound = last;
    r.end = end();
    return r;
}

}  // namespace tonecast

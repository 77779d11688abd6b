#include "dsp/peak_limiter.h"

#include <algorithm>
#include <cmath>

namespace tonecast {

namespace {

// Once the gain is this close to 1 it is 1 again, exactly.
constexpr double unity_snap = 1e-6;

// Whether any sample passes the threshold: comparisons the compiler turns
// into vector code, where a running maximum of magnitudes would stay scalar.
bool passes(float* const* channels, int channel_count, int count)
{
    for (int c = 0; c < channel_count; ++c) {
        const float* x = channels[c];
        int over = 0;
        for (int i = 0; i < count; ++i)
            over |= static_cast<int>(x[i] > PeakLimiter::threshold) | static_cast<int>(x[i] < -PeakLimiter::threshold);
        if (over != 0)
            return true;
    }
    return false;
}

}  // namespace

void PeakLimiter::configure(double sample_rate)
{
    recovery = 1.0 - std::exp(-1.0 / (release_seconds * sample_rate));
    gain = 1.0;
    limited = false;
}

void PeakLimiter::process(float* const* channels, int channel_count, int count)
{
    if (gain == 1.0 && !passes(channels, channel_count, count))
        return;
    limit(channels, channel_count, count);
}

void PeakLimiter::limit(float* const* channels, int channel_count, int count)
{
    for (int i = 0; i < count; ++i) {
        float peak = 0.0f;
        for (int c = 0; c < channel_count; ++c)
            peak = std::max(peak, std::fabs(channels[c][i]));
        if (peak * gain > threshold) {
            gain = threshold / peak;
            limited = true;
        }
        if (gain == 1.0)
            continue;
        const float g = static_cast<float>(gain);
        for (int c = 0; c < channel_count; ++c)
            channels[c][i] = std::max(-threshold, std::min(threshold, channels[c][i] * g));
        gain += (1.0 - gain) * recovery;
        if (1.0 - gain < unity_snap)
            gain = 1.0;
    }
}

}  // namespace tonecast

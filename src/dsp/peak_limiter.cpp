/*
 * Applies one shared gain to all channels, lowered at once at a peak and then recovering sample by
 * sample. A call first scans for peaks if the gain is fully back at 1, and returns if there are
 * none; otherwise it works through chunks of up to 64 samples. The distance from full gain carries
 * over between chunks and calls, so blocks must arrive in stream order.
 */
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
    // At 44100 Hz this is exp(-1 / 4410), about 0.99977 per sample.
    decay = std::exp(-1.0 / (release_seconds * sample_rate));
    distance = 0.0;
    // Only configure clears this flag; reset leaves it set.
    limited = false;
}

void PeakLimiter::process(float* const* channels, int channel_count, int count)
{
    // During recovery even a quiet block has to be scaled, so the scan is skipped.
    if (distance == 0.0 && !passes(channels, channel_count, count))
        return;
    limit(channels, channel_count, count);
}

void PeakLimiter::limit(float* const* channels, int channel_count, int count)
{
    for (int offset = 0; offset < count; offset += chunk)
        limit_chunk(channels, channel_count, offset, std::min(chunk, count - offset));
}

void PeakLimiter::limit_chunk(float* const* channels, int channel_count, int offset, int count)
{
    float peaks[chunk];
    std::fill(peaks, peaks + count, 0.0f);
    for (int c = 0; c < channel_count; ++c) {
        const float* x = channels[c] + offset;
        for (int i = 0; i < count; ++i)
            peaks[i] = std::max(peaks[i], std::fabs(x[i]));
    }
    // Only the recursion is serial; locals keep it out of memory.
    float gains[chunk];
    float scaled[chunk]; // 1 where the sample is scaled, 0 where it is kept
    double d = distance;
    const double q = decay;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        double g = 1.0 - d;
        // The peak is tested at the gain already reached. From full gain, a peak of 40000 sets g
        // to about 0.819 and d to about 0.181.
        if (peaks[i] * g > threshold) {
            g = threshold / peaks[i];
            d = 1.0 - g;
            any = true;
        }
        gains[i] = static_cast<float>(g);
        // Taken before the decay, so it matches the gain used for this sample, even when d snaps
        // to 0 just below.
        scaled[i] = d == 0.0 ? 0.0f : 1.0f;
        d *= q;
        // Without the snap d would linger just above 0, and process could not return to leaving
        // blocks untouched.
        if (d < unity_snap)
            d = 0.0;
    }
    distance = d;
    limited = limited || any;
    for (int c = 0; c < channel_count; ++c) {
        float* x = channels[c] + offset;
        for (int i = 0; i < count; ++i) {
            // The gain was rounded to float, so the product may land just above the threshold; the
            // clamp catches that.
            const float y = std::max(-threshold, std::min(threshold, x[i] * gains[i]));
            x[i] = scaled[i] != 0.0f ? y : x[i];
        }
    }
}

// Any change to the recursion, the rounding or the clamp here must also be made in limit_chunk, or
// the two stop matching bit for bit.
void PeakLimiter::limit_plain(float* const* channels, int channel_count, int count)
{
    for (int i = 0; i < count; ++i) {
        float peak = 0.0f;
        for (int c = 0; c < channel_count; ++c)
            peak = std::max(peak, std::fabs(channels[c][i]));
        double gain = 1.0 - distance;
        if (peak * gain > threshold) {
            gain = threshold / peak;
            distance = 1.0 - gain;
            limited = true;
        }
        if (distance == 0.0)
            continue;
        const float g = static_cast<float>(gain);
        for (int c = 0; c < channel_count; ++c)
            channels[c][i] = std::max(-threshold, std::min(threshold, channels[c][i] * g));
        distance *= decay;
        if (distance < unity_snap)
            distance = 0.0;
    }
}

}  // namespace tonecast

/*
 * Turns a loudness difference into a gain in decibels and lets the peak cap it.
 */
#include "collection/normalizer.h"

#include <cmath>

namespace tonecast {

double NormalizerGain::factor() const
{
    return std::pow(10.0, db / 20.0);
}

NormalizerGain Normalizer::gain(double loudness, double peak, double target, double ceiling)
{
    NormalizerGain result;
    if (!std::isfinite(loudness) || !std::isfinite(target))
        return result;
    if (!(ceiling > 0.0) || !std::isfinite(ceiling))
        ceiling = 1.0;
    result.db = target - loudness;
    if (peak > 0.0 && std::isfinite(peak)) {
        // Peak 0.5 under ceiling 1.0 leaves 6.02 dB, so -20 raised towards -10 gets 6.02, not 10.
        const double limit = 20.0 * std::log10(ceiling / peak);
        if (limit < result.db) {
            result.db = limit;
            result.peak_limited = true;
        }
    }
    return result;
}

}  // namespace tonecast

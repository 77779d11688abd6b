/*
 * Reads libebur128 state out of each meter added and derives one loudness, one peak and one gain
 * for the group. A meter without a codec or state adds nothing to the loudness, and the library
 * gates the remaining blocks together.
 */
#include "collection/album_loudness.h"

#include <algorithm>
#include <cmath>

#include "collection/loudness_meter.h"
#include "collection/loudness_meter_codec.h"

namespace tonecast {

std::optional<double> AlbumLoudness::integrated_loudness() const
{
#ifdef TONECAST_HAVE_EBUR128
    std::vector<ebur128_state*> states;
    for (const LoudnessMeter* meter : meters)
        if (meter->codec && meter->codec->state)
            states.push_back(meter->codec->state);
    double loudness = 0.0;
    // With no started meter, or when silence gives minus infinity, the result is absent, so
    // replaygain_album_gain() never computes an infinite gain.
    if (states.empty() || ebur128_loudness_global_multiple(states.data(), states.size(), &loudness) != EBUR128_SUCCESS ||
        !std::isfinite(loudness))
        return std::nullopt;
    return loudness;
#else
    return std::nullopt;
#endif
}

double AlbumLoudness::peak() const
{
    double largest = 0.0;
    for (const LoudnessMeter* meter : meters)
        largest = std::max(largest, meter->peak());
    return largest;
}

std::optional<double> AlbumLoudness::replaygain_album_gain() const
{
    const std::optional<double> loudness = integrated_loudness();
    if (!loudness)
        return std::nullopt;
    return LoudnessMeter::kReplayGainReference - *loudness;
}

}  // namespace tonecast

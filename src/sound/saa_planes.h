#pragma once

#include <cstdint>

#include "common/enums.h"

namespace tonecast {

// What the SAA1099's twelve sides (the left sides of channels 0 to 5, then
// their right sides) become in the sound path's FIFO, so that the chip
// fills a few planes per run instead of twelve that are mixed afterwards:
// - mono and stereo: six halved pairs, (side of channel k + side of channel
//   k + 3) / 2 for k = 0..2, left then right; the mask still applies when
//   the path mixes them, as it does to every stored sample;
// - separated: the mean of the four sides of channels k and k + 3;
// - separated with split channels: the mean of each channel's two sides.
// Every value is what the path's mix of the twelve sides would take from
// them, rounded the same way.
class SaaPlanes {
public:
    static constexpr int sides = 12;
    static constexpr int max_planes = 6;

    SaaPlanes(MixMode mix, bool split) : mix_mode(mix), split_channels(split) {}

    int count() const;
    // One sample: the twelve sides into count() values.
    void reduce(const int16_t* side_levels, int16_t* planes) const
    {
        const auto u = [](int16_t x) { return static_cast<unsigned>(static_cast<uint16_t>(x)); };
        const int16_t* l = side_levels;
        const int16_t* r = side_levels + 6;
        if (mix_mode != MixMode::Separated) {
            for (int k = 0; k < 3; ++k) {
                planes[k] = static_cast<int16_t>((u(l[k]) + u(l[k + 3])) >> 1);
                planes[3 + k] = static_cast<int16_t>((u(r[k]) + u(r[k + 3])) >> 1);
            }
        } else if (split_channels) {
            for (int c = 0; c < 6; ++c)
                planes[c] = static_cast<int16_t>((l[c] + r[c]) >> 1);
        } else {
            for (int k = 0; k < 3; ++k)
                planes[k] = static_cast<int16_t>((l[k] + r[k] + l[k + 3] + r[k + 3]) >> 2);
        }
    }
    // The plain form: n samples of twelve side planes into count() planes.
    void reduce_planes(const int16_t* const* side_planes, int n, int16_t* const* planes) const;

private:
    MixMode mix_mode;
    bool split_channels;
};

}  // namespace tonecast

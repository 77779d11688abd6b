/*
 * Turns blocks of twelve side planes into count() planes by calling reduce once per sample.
 */
#include "sound/saa_planes.h"

namespace tonecast {

int SaaPlanes::count() const
{
    // The split setting has no effect here.
    if (mix_mode != MixMode::Separated)
        return 6;
    return split_channels ? 6 : 3;
}

void SaaPlanes::reduce_planes(const int16_t* const* side_planes, int n, int16_t* const* planes) const
{
    const int outputs = count();
    int16_t levels[sides];
    int16_t reduced[max_planes];
    for (int i = 0; i < n; ++i) {
        // Sides are copied before any output is written, so planes may reuse the side buffers.
        for (int p = 0; p < sides; ++p)
            levels[p] = side_planes[p][i];
        reduce(levels, reduced);
        for (int p = 0; p < outputs; ++p)
            planes[p][i] = reduced[p];
    }
}

}  // namespace tonecast

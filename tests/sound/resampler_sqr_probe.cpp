/*
 * Resamples by adding a scaled step response to a ring for each input change, so constant input
 * costs only phase updates. The 32-bit phase places each change between outputs, and its overflow
 * completes one output slot. The state snapshot covers positions and levels, not the ring's
 * samples.
 */
#include "sound/resampler_sqr_probe.h"

#include <cstddef>

namespace tonecast {

int ResamplerSqrProbe::push_literal(ResamplerSqr& r, const int16_t* input, int count)
{
    int i = 0;
    // Stops early when the output is full; the return value tells how much input was consumed.
    while (i < count && r.available < r.max_output) {
        const int16_t x = input[i];
        if (x != r.last_input) {
            const float d = static_cast<float>(x - r.last_input);
            r.buffer[static_cast<std::size_t>(r.write_pos)] += d;
            r.last_input = x;
            const uint32_t j = r.phase >> 27;
            const float f = static_cast<float>(r.phase & 0x7FFFFFFu) * (1.0f / 134217728.0f);
            for (int k = 0; k < 16; ++k)
                r.buffer[static_cast<std::size_t>(r.write_pos + k)] +=
                    (ResamplerSqr::step_table[j][k] + f * ResamplerSqr::step_delta_table[j][k]) * d;
        }
        r.phase += r.step;
        ++i;
        if (r.phase < r.step) {
            r.write_pos += 1;
            r.available += 1;
            if (r.write_pos >= r.ring_length) {
                // Taps written past the ring's end belong to its first 15 slots, so they move
                // there before those slots are used.
                r.write_pos -= r.ring_length;
                for (int k = 0; k < 15; ++k)
                    r.buffer[static_cast<std::size_t>(k)] = r.buffer[static_cast<std::size_t>(r.ring_length + k)];
            }
            r.buffer[static_cast<std::size_t>(r.write_pos)] += r.last_input;
            r.buffer[static_cast<std::size_t>(r.write_pos + 15)] = 0.0f;
        }
    }
    return i;
}

std::vector<int64_t> ResamplerSqrProbe::state(const ResamplerSqr& r)
{
    return {r.write_pos, r.available, r.phase, r.last_input, r.step};
}

}  // namespace tonecast

#pragma once

#include <cstdint>
#include <vector>

#include "sound/ay38910.h"

namespace tonecast {

// Test access to the chip's state, and the chip's sample loop written out
// literally, one sample at a time, as the reference for the fast render.
class Ay38910Probe {
public:
    static void render_literal(Ay38910& chip, int16_t* const* outputs, int count);
    // Every state field, in a fixed order, for exact comparison.
    static std::vector<int64_t> state(const Ay38910& chip);
    static int32_t tone_counter(const Ay38910& chip, int channel) { return chip.channels[channel].counter; }
    static int32_t noise_counter(const Ay38910& chip) { return chip.noise_counter; }
    static int32_t env_counter(const Ay38910& chip) { return chip.env_counter; }
};

}  // namespace tonecast

#pragma once

#include <cstdint>

namespace tonecast {

// The SAA1099's noise register: 23 bits, each step shifts left and feeds in
// bit 22 xor bit 17, which is also the noise output.
namespace saa_noise {

constexpr uint32_t mask = (1u << 23) - 1;

// One step (the plain form).
inline void step(uint32_t& shift, uint8_t& bit)
{
    const uint32_t fed = ((shift >> 22) ^ (shift >> 17)) & 1;
    shift = ((shift << 1) | fed) & mask;
    bit = static_cast<uint8_t>(fed);
}

// Up to 18 steps feed only bits that were in the register before them:
// step j feeds bit 17 - j of shift ^ (shift >> 5).
constexpr int most_at_once = 18;

// steps steps, most_at_once at a time; the same as that many step calls.
inline void advance(uint32_t& shift, uint8_t& bit, int steps)
{
    while (steps > 0) {
        const int k = steps < most_at_once ? steps : most_at_once;
        const uint32_t fed = ((shift ^ (shift >> 5)) >> (most_at_once - k)) & ((1u << k) - 1);
        shift = ((shift << k) | fed) & mask;
        bit = static_cast<uint8_t>(fed & 1);
        steps -= k;
    }
}

// How many of the next steps feed the output bit it already has, before
// the first that changes it (at most most_at_once - 1, which a later look
// continues).
inline int steps_keeping_bit(uint32_t shift, uint8_t bit)
{
    const uint32_t window = (1u << most_at_once) - 1;
    const uint32_t flips = ((shift ^ (shift >> 5)) & window) ^ (bit ? window : 0u);
    if (flips == 0)
        return most_at_once - 1;
    const int first = __builtin_clz(flips) - (32 - most_at_once);
    return first < most_at_once - 1 ? first : most_at_once - 1;
}

}  // namespace saa_noise

}  // namespace tonecast

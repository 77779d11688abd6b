#pragma once

#include <cmath>
#include <cstdint>

namespace tonecast {

// Small numeric helpers shared by the signal-processing code.

constexpr double pi = 3.14159265358979323846;

// The number of bits up to the highest set one (0 for 0).
constexpr int significant_bits(unsigned value)
{
    int bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// The samples that a time spans at a rate, rounded half up: the one rule of
// every plan of recording, fade and song end.
inline int64_t samples_of(double seconds, double rate)
{
    return static_cast<int64_t>(std::floor(seconds * rate + 0.5));
}

}  // namespace tonecast

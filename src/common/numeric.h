#pragma once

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

}  // namespace tonecast

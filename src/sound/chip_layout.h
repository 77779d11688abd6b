#pragma once

namespace tonecast {

// The sound chips of a machine as the sound path sees them: one AY (planes
// A, B, C), two AYs on a TurboSound Spectrum (the first chip's A, B, C,
// then the second's), or the SAM Coupé's SAA1099 (its sides reduced for the
// mix, see SaaPlanes).
enum class ChipLayout : int { Ay = 0, TurboSound = 1, Saa = 2 };

// Planes the chips render into.
constexpr int plane_count(ChipLayout layout)
{
    return layout == ChipLayout::Ay ? 3 : 6;
}

// Sound channels of the chips: 3 for one AY, 6 for the others.
constexpr int chip_channel_count(ChipLayout layout) { return layout == ChipLayout::Ay ? 3 : 6; }

}  // namespace tonecast

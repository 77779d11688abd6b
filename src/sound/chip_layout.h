#pragma once

namespace tonecast {

// The sound chips of a machine as the sound path sees them: one AY (planes
// A, B, C), two AYs on a TurboSound Spectrum (the first chip's A, B, C,
// then the second's), or the SAM Coupé's SAA1099 (the left sides of
// channels 0 to 5, then their right sides).
enum class ChipLayout : int { Ay = 0, TurboSound = 1, Saa = 2 };

// Planes the chips render into.
constexpr int plane_count(ChipLayout layout)
{
    return layout == ChipLayout::Ay ? 3 : layout == ChipLayout::TurboSound ? 6 : 12;
}

// Sound channels of the chips: 3 for one AY, 6 for the others.
constexpr int chip_channel_count(ChipLayout layout) { return layout == ChipLayout::Ay ? 3 : 6; }

}  // namespace tonecast

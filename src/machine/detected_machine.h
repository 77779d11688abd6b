#pragma once

namespace tonecast {

// What automatic detection found: the machine whose sound-chip ports the
// player wrote first, a Spectrum beeper tune (only the speaker toggled), a
// Spectrum with two AY chips (TurboSound, found by a look ahead once the
// Spectrum is known), or nothing.
enum class DetectedMachine : int { None = 0, Zx = 1, ZxBeeper = 2, Cpc = 3, Sam = 4, ZxTurboSound = 5 };

}  // namespace tonecast

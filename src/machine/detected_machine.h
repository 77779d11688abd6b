#pragma once

namespace tonecast {

// What automatic detection found: the machine whose sound-chip ports the
// player wrote first, a Spectrum beeper tune (only the speaker toggled), or
// nothing within the budget.
enum class DetectedMachine : int { None = 0, Zx = 1, ZxBeeper = 2, Cpc = 3 };

}  // namespace tonecast

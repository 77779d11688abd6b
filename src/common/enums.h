#pragma once

namespace tonecast {

// The command-line enumerations; their numeric values travel unchanged
// from the parameters to the emulator and the writers.

enum class MixMode : int { Mono = 0, Stereo = 1, Separated = 2 };

enum class SampleFormat : int { Int8 = 0, Int16 = 1, Int24 = 2, Float32 = 3 };

enum class MachineType : int { Auto = 0, Zx = 1, Cpc = 2, Zcpc = 3 };

enum class SpeakerMode : int { Off = -1, Level1 = 0, Level2 = 1, Level3 = 2 };

}  // namespace tonecast

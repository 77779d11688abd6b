#pragma once

#include <string>

#include "convert/conversion_settings.h"

namespace tonecast {

class AyFileReader;

// The machine a song plays on, found by starting it as its conversion
// would (detection, or the forced machine and its TurboSound probe).
struct SongMachine {
    // zx, zx-turbosound, zx-beeper, cpc, zcpc or sam; empty when no machine
    // could be found (the conversion then fails).
    std::string word;
    // The chips' sound channels: 6 on a SAM or a TurboSound Spectrum, else 3.
    int chip_channels = 3;

    static SongMachine of(const AyFileReader& file, int song, const ConversionSettings& settings);
};

}  // namespace tonecast

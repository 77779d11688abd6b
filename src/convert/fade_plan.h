#pragma once

#include <cstdint>

#include "convert/conversion_settings.h"
#include "convert/recording_plan.h"

namespace tonecast {

// How the batch ends its songs: by default a song with a stated length
// plays it and then fades over its stated fade (none when that is 0), and a
// song without one plays the length of the settings and fades over
// `seconds`; Fixed fades every song over `seconds`; Off records exactly what
// tonecast records.
struct FadeOptions {
    enum class Mode { FromFile, Fixed, Off };
    Mode mode = Mode::FromFile;
    double seconds = 10.0;
};

namespace fade_plan {

// Adds the song's fade to its recording and returns the fade's samples,
// the last ones recorded. A fade follows the song's length; a recording of
// a fixed duration (duration_from_file off) keeps that duration and fades
// over its end. The skip changes none of this: the fade ends the recording.
int64_t extend(RecordingPlan& plan, int stated_fade, const ConversionSettings& settings, const FadeOptions& options);

}  // namespace fade_plan

}  // namespace tonecast

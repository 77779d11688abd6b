#pragma once

#include <cstdint>

namespace tonecast {

// The times of one recording, settled from the song and the settings.
struct RecordingPlan {
    int song_length = 0;           // interrupt periods; 0 when the file gives none
    double song_duration = 0.0;    // seconds
    double recording_duration = 0.0;
    double skip_time = 0.0;
    int64_t skip_samples = 0;      // at the output rate
    int64_t record_samples = 0;
};

}  // namespace tonecast

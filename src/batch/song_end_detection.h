#pragma once

#include <string>
#include <vector>

namespace tonecast {

class AyFileReader;
class BatchPlan;
struct BatchOptions;
struct SongJob;

// Where a song of a batch would end, found by rendering it without writing
// anything: the seconds recorded and why they end there.
struct DetectedEnd {
    double seconds = 0.0;
    std::string source;  // file, loop, silence, default; silent for a song that never sounds
    std::string error;   // a song that cannot start
};

DetectedEnd detect_song_end(const SongJob& job, const AyFileReader& reader, const BatchOptions& options);

// The same for every job of the plan, on options.jobs threads; in job order.
std::vector<DetectedEnd> detect_song_ends(const BatchPlan& plan, const BatchOptions& options);

}  // namespace tonecast

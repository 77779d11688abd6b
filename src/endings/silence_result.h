#pragma once

#include <cstdint>
#include <optional>

namespace tonecast {

// What a SilenceTracker has seen of a song's output, in samples at
// sample_rate from the start of the output.
struct SilenceResult {
    double sample_rate = 44100.0;
    int64_t rendered = 0;                // the end of the last block seen
    std::optional<int64_t> first_sound;  // the first sounding sample; none while all is silent
    std::optional<int64_t> last_sound;   // the last sounding sample so far
    // Where the song ends by its silence (exclusive): one second after the
    // sound that the first long enough silence followed, at most `rendered`;
    // none while no such silence has been seen.
    std::optional<int64_t> end;
};

}  // namespace tonecast

#pragma once

#include <optional>

#include "endings/song_ending.h"

namespace tonecast {

class AyFileReader;
struct BatchOptions;
struct SongJob;

// How a batch song's end is found, from its planned recording and the
// options; none when nothing is to be detected: --no-detect, a --duration
// for every song, or a stated length with neither the ending on silence nor
// the end fade.
std::optional<EndingSetup> song_ending_setup(const SongJob& job, const AyFileReader& reader, int channel_count,
                                             const BatchOptions& options);

}  // namespace tonecast

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/song_end_detection.h"

namespace tonecast {

class BatchPlan;

// The songs of a batch's files, without converting them: for each song its
// file, number, name, author, length and fade (seconds at the interrupt
// rate, or unknown) and the machine it plays on (zx, zx-beeper,
// zx-turbosound, cpc, zcpc, sam), as an aligned table or as one JSON document:
//   {"files": [{"file", "author", "misc", "song_count", "main_song",
//               "songs": [{"song", "name", "length", "fade", "machine"}]}]}
// where an unknown length or fade is null, and so is the machine of a song
// that no machine plays (none in the table), and a file that could not be
// read has "error" in place of its songs. Names and authors follow the
// tags' text rule (utf8::tag_text).
//
// With the ends that detection found (one per job of the plan), each song
// also has where it ends and why: table columns "end" and "source", JSON
// fields "seconds" and "length_source".
class SongListing {
public:
    // Columns aligned by their width on a terminal (wide characters take
    // two); with a width limit the file, name and author columns are cut,
    // widest first, with "…", so that each line fits it (0: no limit).
    static std::string table(const BatchPlan& plan, double interrupt_freq, std::size_t max_width = 0,
                             const std::vector<DetectedEnd>* ends = nullptr);
    static std::string json(const BatchPlan& plan, double interrupt_freq,
                            const std::vector<DetectedEnd>* ends = nullptr);
};

}  // namespace tonecast

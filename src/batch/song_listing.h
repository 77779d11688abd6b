#pragma once

#include <string>

namespace tonecast {

class BatchPlan;

// The songs of a batch's files, without converting them: for each song its
// file, number, name, author, length and fade (seconds at the interrupt
// rate, or unknown), as an aligned table or as one JSON document:
//   {"files": [{"file", "author", "misc", "song_count", "main_song",
//               "songs": [{"song", "name", "length", "fade"}]}]}
// where an unknown length or fade is null and a file that could not be
// read has "error" in place of its songs.
class SongListing {
public:
    static std::string table(const BatchPlan& plan, double interrupt_freq);
    static std::string json(const BatchPlan& plan, double interrupt_freq);
};

}  // namespace tonecast

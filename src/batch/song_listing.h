#pragma once

#include <string>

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
// read has "error" in place of its songs.
class SongListing {
public:
    static std::string table(const BatchPlan& plan, double interrupt_freq);
    static std::string json(const BatchPlan& plan, double interrupt_freq);
};

}  // namespace tonecast

#pragma once

#include <cstddef>
#include <string>

namespace tonecast {

class BatchPlan;

// The songs of a batch's files, without converting them: for each song its
// file, number, name, author, length and fade (seconds at the interrupt
// rate, or unknown), as an aligned table or as one JSON document:
//   {"files": [{"file", "author", "misc", "song_count", "main_song",
//               "songs": [{"song", "name", "length", "fade"}]}]}
// where an unknown length or fade is null and a file that could not be
// read has "error" in place of its songs. Names and authors follow the
// tags' text rule (utf8::tag_text).
class SongListing {
public:
    // Columns aligned by their width on a terminal (wide characters take
    // two); with a width limit the file, name and author columns are cut,
    // widest first, with "…", so that each line fits it (0: no limit).
    static std::string table(const BatchPlan& plan, double interrupt_freq, std::size_t max_width = 0);
    static std::string json(const BatchPlan& plan, double interrupt_freq);
};

}  // namespace tonecast

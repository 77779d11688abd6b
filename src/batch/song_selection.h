#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tonecast {

// Which songs of each file a batch converts: all, the file's main song, or
// a list of numbers and ranges such as "1,3-5" (numbers from 1, as the
// files and tonecast -s count them).
class SongSelection {
public:
    // Every song.
    SongSelection() = default;

    // false, with the reason, for text that is none of "all", "main" (in
    // any case) or a list of numbers N and ranges A-B (1 <= A <= B) joined
    // by commas; spaces around the items are allowed.
    static bool parse(const std::string& text, SongSelection& selection, std::string& error);

    // The chosen songs of a file, 0-based, in ascending order and each once.
    // Numbers past the file's song count choose nothing; "main" gives the
    // main song as the file states it, which may be out of range.
    std::vector<int> pick(int song_count, int main_song) const;

    bool is_main() const { return kind == Kind::Main; }

private:
    enum class Kind { All, Main, List };

    Kind kind = Kind::All;
    std::vector<std::pair<int, int>> ranges;  // 1-based, inclusive
};

}  // namespace tonecast

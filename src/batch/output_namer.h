#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tonecast {

// Gives each song of a batch its output names, so that two songs never
// write one file and no output is ever an input. File names are compared
// as a case-insensitive file system would (ASCII case folded), within their
// resolved folder; a name that is taken gets the suffix " (2)", " (3)"...
// The names depend only on the order of the calls, so that a second run
// over the same collection gives every song the same names again. Each
// folder is resolved once, and each stem remembers the numbers found
// taken, so that n songs of one name are named in time linear in n.
class OutputNamer {
public:
    // files_per_song: 1, or 3 (6 on a SAM or a TurboSound Spectrum) for one
    // mono file per chip channel (stem.1.wav to stem.3.wav); extension:
    // ".wav" or ".flac".
    explicit OutputNamer(int files_per_song, std::string extension = ".wav");

    // An input of the batch: no output may be it, by name or as a file.
    void add_input(const std::string& path);

    // The names of one song's outputs in folder, from its stem.
    std::vector<std::string> assign(const std::string& folder, const std::string& stem)
    {
        return assign(folder, stem, files_per_song);
    }
    // The same for a song of files outputs (stem.1 to stem.N when more than one).
    std::vector<std::string> assign(const std::string& folder, const std::string& stem, int files);

private:
    std::string key(const std::string& path);
    std::string folder_key(const std::string& folder);
    bool is_free(const std::vector<std::string>& names);
    std::vector<std::string> candidate(const std::string& folder, const std::string& stem, int number, int files) const;

    int files_per_song;
    std::string extension;
    std::unordered_set<std::string> taken;
    // A folder as given, resolved (links and all) as the file system has it.
    std::unordered_map<std::string, std::string> folders;
    // By folder and stem: the first number not yet found taken. Names only
    // ever become taken, so every number below it stays taken.
    std::unordered_map<std::string, int> next_number;
    std::set<std::pair<uint64_t, uint64_t>> input_files;  // device, inode
};

}  // namespace tonecast

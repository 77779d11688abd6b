#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tonecast {

// Gives each song of a batch its output names, so that two songs never
// write one file and no output is ever an input. File names are compared
// as a case-insensitive file system would (ASCII case folded), within their
// resolved folder; a name that is taken gets the suffix " (2)", " (3)"...
// The names depend only on the order of the calls, so that a second run
// over the same collection gives every song the same names again.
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
    std::string key(const std::string& path) const;
    bool is_free(const std::vector<std::string>& names) const;

    int files_per_song;
    std::string extension;
    std::set<std::string> taken;
    std::set<std::pair<uint64_t, uint64_t>> input_files;  // device, inode
};

}  // namespace tonecast

#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tonecast {

// One .AY file found for a batch.
struct InputFile {
    std::string path;      // as given, or the given folder joined with the path below it
    std::string relative;  // folder of the file below the given folder ("" for a given file)
};

// A path that could not be read as a file or a folder.
struct ScanFailure {
    std::string path;
    std::string error;
};

// Finds the inputs of a batch from the paths of its command line: a file
// is taken whatever its name; a folder gives every file below it whose name
// ends in ".ay" in any case, each folder's entries sorted by name and
// visited depth first, leaving out hidden files and folders (a leading dot)
// and links to folders (which could loop). A file reached twice (given twice, or by two paths) is kept once,
// where it was first found.
class CollectionScan {
public:
    // Adds what path names; what cannot be read becomes a failure.
    void add(const std::string& path);

    const std::vector<InputFile>& files() const { return found; }
    const std::vector<ScanFailure>& failures() const { return failed; }
    // Files and failures in the order they were found: a failure's index
    // into failures() is kept at the position of the file list it came at.
    const std::vector<std::pair<bool, std::size_t>>& order() const { return sequence; }

private:
    void add_file(const std::string& path, const std::string& relative);
    void add_failure(const std::string& path, const std::string& error);
    void scan_folder(const std::string& root);

    std::vector<InputFile> found;
    std::vector<ScanFailure> failed;
    std::vector<std::pair<bool, std::size_t>> sequence;  // (is a failure, index)
    std::set<std::pair<uint64_t, uint64_t>> seen;        // device, inode
};

}  // namespace tonecast

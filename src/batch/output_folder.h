#pragma once

#include <string>
#include <vector>

#include "common/conversion_error.h"

namespace tonecast {

// Where a batch writes: the output root (the folder given on the command
// line, or an input's own folder) and the levels below it that mirror the
// input tree. Whoever can write into the tree could plant a link at one of
// those levels; none is ever followed, so that no write leaves the tree.
// The root itself is the user's and is followed if it is a link.
class OutputFolder {
public:
    OutputFolder(std::string root, const std::string& relative);
    // The folder of a file the batch writes by a name given on the command
    // line (the manifest): below out_dir when the name lies there, so that
    // no link inside the output tree leads it out; anywhere else the
    // name's folder as given.
    static OutputFolder of_file(const std::string& out_dir, const std::string& file);

    // The whole folder, root and levels joined.
    const std::string& path() const { return joined; }

    // Creates the missing levels, one at a time; none, or
    // "cannot create folder PATH: <the system's reason>".
    ConversionError make() const;
    // True when every level exists and is no link.
    bool reachable() const;

private:
    std::string root;
    std::vector<std::string> levels;
    std::string joined;
};

}  // namespace tonecast

#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tonecast {

// Sets Vorbis comments of a finished FLAC file as metaflac does, through
// libFLAC's metadata interface: a comment of the same field is replaced,
// and the block grows into the padding after it, so that the file is
// rewritten in place (only when no padding is left does libFLAC rewrite it
// whole). In a build without libFLAC every edit fails.
class FlacTagEdit {
public:
    using Comments = std::vector<std::pair<std::string, std::string>>;

    // true, or false with the reason.
    static bool set(const std::string& path, const Comments& comments, std::string& error);
};

}  // namespace tonecast

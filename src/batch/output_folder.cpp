/*
 * Splits an output path into a root and the levels below it, so that native::make_folders can
 * treat the two differently. The split works on the text of the paths alone; the folders
 * themselves matter only in make and reachable.
 */
#include "batch/output_folder.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/native_files.h"

namespace tonecast {

namespace fs = std::filesystem;

OutputFolder::OutputFolder(std::string folder_root, const std::string& relative) : root(std::move(folder_root))
{
    fs::path path = native::path_of(root);
    for (const fs::path& level : native::path_of(relative)) {
        const std::string name = native::name_of(level);
        // Appending an absolute part would replace the whole path, so root parts are skipped along
        // with "." and empty ones: "a/./b/" gives the levels a and b.
        if (name.empty() || name == "." || level == level.root_path())
            continue;
        levels.push_back(name);
        path /= level;
    }
    joined = native::name_of(path);
}

OutputFolder OutputFolder::of_file(const std::string& out_dir, const std::string& file)
{
    const fs::path folder = native::path_of(file).parent_path().lexically_normal();
    if (!out_dir.empty()) {
        const fs::path below = folder.lexically_relative(native::path_of(out_dir).lexically_normal());
        // With out_dir "out", "out/sub/m.csv" gives the level sub, while "other/m.csv" gives
        // "../other" and so has its own folder as root.
        if (!below.empty() && *below.begin() != "..")
            return OutputFolder(out_dir, native::name_of(below));
    }
    return OutputFolder(native::name_of(folder), "");
}

ConversionError OutputFolder::make() const
{
    std::string failed_at;
    const std::error_code error = native::make_folders(root, levels, failed_at);
    if (!error)
        return {};
    return ConversionError{ErrorCode::CannotCreateFolder, "cannot create folder " + joined + ": " + error.message()};
}

bool OutputFolder::reachable() const
{
    std::string failed_at;
    return !native::make_folders(root, levels, failed_at, false);
}

}  // namespace tonecast

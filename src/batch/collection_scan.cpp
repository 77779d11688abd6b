#include "batch/collection_scan.h"

#include <algorithm>
#include <optional>
#include <filesystem>
#include <system_error>

#include "common/native_files.h"

namespace tonecast {

namespace fs = std::filesystem;

namespace {

bool has_ay_extension(const std::string& name)
{
    if (name.size() < 3)
        return false;
    const std::string tail = name.substr(name.size() - 3);
    return tail[0] == '.' && (tail[1] == 'a' || tail[1] == 'A') && (tail[2] == 'y' || tail[2] == 'Y');
}

std::string reason(const std::error_code& error)
{
    return error.message();
}

}  // namespace

void CollectionScan::add(const std::string& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(native::path_of(path), error);
    // Tested before the error, since a missing path can set both and this message is the plainer
    // one.
    if (status.type() == fs::file_type::not_found) {
        add_failure(path, "no such file or folder");
        return;
    }
    if (error) {
        add_failure(path, "cannot read: " + reason(error));
        return;
    }
    if (fs::is_directory(status))
        scan_folder(path);
    else
        add_file(path, "");
}

void CollectionScan::add_file(const std::string& path, const std::string& relative)
{
    const std::optional<native::FileIdentity> identity = native::identity_of(path);
    // A file whose identity cannot be told is kept without the duplicate check.
    if (identity && !seen.emplace(identity->volume, identity->file).second)
        return;
    // The index is taken before the push, so it is the new file's own.
    sequence.emplace_back(false, found.size());
    found.push_back(InputFile{path, relative});
}

void CollectionScan::add_failure(const std::string& path, const std::string& error)
{
    sequence.emplace_back(true, failed.size());
    failed.push_back(ScanFailure{path, error});
}

namespace {

// The folders of one scan as a tree of names, so that what the scan holds
// grows with the number of folders, not with their depth times their
// paths' length.
struct FolderNode {
    std::size_t parent;
    fs::path name;
};

constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

fs::path relative_path(const std::vector<FolderNode>& folders, std::size_t index)
{
    std::vector<const fs::path*> names;
    for (std::size_t at = index; at != kNoParent && folders[at].parent != kNoParent; at = folders[at].parent)
        names.push_back(&folders[at].name);
    fs::path path;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path /= **name;
    return path;
}

}  // namespace

// Each folder is read whole and sorted by name, and its entries visited in
// that order, depth first, so that the order does not depend on the file
// system.
void CollectionScan::scan_folder(const std::string& root)
{
    struct Pending {
        std::size_t folder;  // the folder itself, or the one that holds the file
        fs::path name;       // the file's name; empty for a folder
    };
    const fs::path top = native::path_of(root);
    std::vector<FolderNode> folders{{kNoParent, fs::path()}};
    std::vector<Pending> stack{{0, fs::path()}};
    while (!stack.empty()) {
        const Pending current = stack.back();
        stack.pop_back();
        const fs::path relative = relative_path(folders, current.folder);
        const fs::path folder = relative.empty() ? top : top / relative;
        if (!current.name.empty()) {
            add_file(native::name_of(folder / current.name), native::name_of(relative));
            continue;
        }
        std::error_code error;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            entries.push_back(*it);
        if (error) {
            add_failure(native::name_of(folder), "cannot read folder: " + reason(error));
            continue;
        }
        std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
            return native::name_of(a.path().filename()) < native::name_of(b.path().filename());
        });
        std::vector<Pending> children;
        for (const fs::directory_entry& entry : entries) {
            const std::string name = native::name_of(entry.path().filename());
            if (name.empty() || name[0] == '.')
                continue;
            std::error_code ignored;
            const bool is_folder = entry.is_directory(ignored);
            if (is_folder && !entry.is_symlink(ignored)) {
                children.push_back(Pending{folders.size(), fs::path()});
                folders.push_back(FolderNode{current.folder, entry.path().filename()});
            } else if (!is_folder && has_ay_extension(name)) {
                children.push_back(Pending{current.folder, entry.path().filename()});
            }
        }
        // The stack takes the last first: pushed in reverse, they are visited in order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

}  // namespace tonecast

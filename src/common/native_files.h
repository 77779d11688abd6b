#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tonecast {

// File names are UTF-8 strings throughout the program. These calls are the
// only places where such a name meets the system: on Windows through the
// wide-character API (a narrow name there would go through the ANSI code
// page and lose most characters), elsewhere as the bytes they are.
namespace native {

// The path that a UTF-8 name stands for, and the UTF-8 name of a path.
inline std::filesystem::path path_of(const std::string& name)
{
    return std::filesystem::u8path(name);
}

inline std::string name_of(const std::filesystem::path& path)
{
    return path.u8string();
}

// A name of a file that need not exist, in the form in which two names
// compare equal when the system takes them for one file: as it is on POSIX
// systems; on Windows, whose file systems ignore case, in upper case.
std::string comparison_key(const std::string& name);

// std::fopen of a UTF-8 name.
std::FILE* open_file(const std::string& name, const char* mode);

// A new file, created by this call and opened for binary writing; nullptr
// when the name exists already or cannot be created.
std::FILE* create_new_file(const std::string& name);

// What makes two names one file: the file system and the file's number on
// it (device and inode; on Windows the volume serial number and file index).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity& other) const { return volume == other.volume && file == other.file; }
};

// The file a name leads to (links followed); nothing when it does not exist
// or cannot be looked at.
std::optional<FileIdentity> identity_of(const std::string& name);

// The file that standard output writes to, when it has one.
std::optional<FileIdentity> standard_output_identity();

// True when the name leads to a device, a terminal or a pipe rather than to
// a file: on Windows also the names that no folder lists, such as NUL and
// CON.
bool is_device(const std::string& name);

// The size of the file under an open stream, when it is a regular file
// (not a device, pipe or terminal).
std::optional<std::uint64_t> regular_file_size(std::FILE* stream);


// The longest name of one folder entry that the common file systems take
// (ext4, XFS, APFS: 255 bytes; NTFS: 255 UTF-16 units, never fewer bytes).
constexpr std::size_t max_entry_bytes = 255;

// Whether a folder takes an entry of this name's length (its file
// system's limit, in bytes on POSIX systems, in UTF-16 units on Windows).
bool name_fits(const std::string& folder, const std::string& entry);

// This process's id, and whether no process of that id runs on this
// machine: true only when the system says so (ESRCH), never on a doubt.
std::uint64_t process_id();
bool process_gone(std::uint64_t id);

// A second descriptor of an open stream's file, kept while the file is
// being written: on POSIX systems it holds an exclusive lock (flock), so
// that another run can tell a live writer's temporary from a dead one's,
// and through it the written data goes to the disk. -1 when none could be had.
int hold_file(std::FILE* stream);
// Starts writing the held file's data to the disk without waiting for it
// (Linux's sync_file_range), so that the sync at the end has little left
// to wait for; nothing where the system has no such call.
void start_writeback(int held);
// Writes the held file's data to the disk (fsync); false on failure.
bool sync_held_file(int held);
void release_file(int held);

// Removes a file only when no process holds it (the lock of hold_file is
// free) and it is not a link; false when it stays.
bool remove_unheld_file(const std::string& name);

// Writes a folder's entries (a rename in it) to the disk; true where the
// system has no such call (Windows writes them itself).
bool sync_folder(const std::string& name);

// True when the name itself is a symbolic link (or, on Windows, any
// reparse point), whatever it leads to.
bool is_link(const std::string& name);

// Makes sure root/parts[0]/parts[1]/... exists as folders, one level at a
// time, each relative to the one above it (so that no path grows past the
// system's limit on the way): root may be a link and is followed as the
// user gave it, and so are the levels of root itself, created when missing;
// below root no level may be a link, followed or created through. Without
// create, only checks that they exist so. On failure: the error and, in
// failed_at, the path of the level that failed.
std::error_code make_folders(const std::string& root, const std::vector<std::string>& parts, std::string& failed_at,
                             bool create = true);

}  // namespace native

}  // namespace tonecast

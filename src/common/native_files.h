#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace native

}  // namespace tonecast

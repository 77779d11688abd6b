// POSIX systems: names are passed to the system as they are.
#ifndef _WIN32

#include "common/native_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tonecast {


namespace native {

namespace {

FileIdentity identity(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::string comparison_key(const std::string& name)
{
    return name;
}

std::FILE* open_file(const std::string& name, const char* mode)
{
    return std::fopen(name.c_str(), mode);
}

std::FILE* create_new_file(const std::string& name)
{
    // "x": O_EXCL, never an existing file or a link.
    return std::fopen(name.c_str(), "wbx");
}

std::optional<FileIdentity> identity_of(const std::string& name)
{
    struct stat info {};
    if (stat(name.c_str(), &info) != 0)
        return std::nullopt;
    return identity(info);
}

std::optional<FileIdentity> standard_output_identity()
{
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) != 0)
        return std::nullopt;
    return identity(info);
}

bool is_device(const std::string& name)
{
    struct stat info {};
    return stat(name.c_str(), &info) == 0
           && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

std::optional<std::uint64_t> regular_file_size(std::FILE* stream)
{
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace native

}  // namespace tonecast

#endif

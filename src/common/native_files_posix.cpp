// POSIX systems: names are passed to the system as they are.
#ifndef _WIN32

#include "common/native_files.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tonecast {


namespace native {

namespace {

FileIdentity identity(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Reads errno, so it has to be called before another system call can overwrite the cause.
std::error_code last_error()
{
    return std::error_code(errno, std::generic_category());
}

// A folder opened to work in relative to it: O_PATH where there is one, so
// that a folder with search permission only still opens.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Owns one descriptor and closes it at the end of the scope; a negative value means none. Copying
// is deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }
    // Closes the folder held so far, so whatever is opened relative to it must be open before this
    // call.
    void reset(int descriptor)
    {
        if (fd >= 0)
            close(fd);
        fd = descriptor;
    }

private:
    int fd;
};

// The levels of root itself, by path and following links, as mkdir -p does.
std::error_code make_root(const std::string& root, std::string& failed_at)
{
    // The search starts at 1 to step over a leading slash: "/a/b" gives "/a", then "/a/b". In the
    // last round end is npos and substr takes the whole name. An empty root makes one round that
    // creates nothing.
    for (std::size_t end = root.find('/', 1);; end = root.find('/', end + 1)) {
        const std::string level = root.substr(0, end);
        struct stat info {};
        // A failed mkdir is no error when a folder, or a link to one, already stands there.
        if (!level.empty() && mkdir(level.c_str(), 0777) != 0 &&
            !(stat(level.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
            failed_at = level;
            return last_error();
        }
        if (end == std::string::npos)
            return {};
    }
}

// One level below an open folder, never through a link.
int open_level(int parent, const std::string& part, bool create)
{
    // EEXIST is let through because the open and the type check below decide whether the existing
    // entry will do.
    if (create && mkdirat(parent, part.c_str(), 0777) != 0 && errno != EEXIST)
        return -1;
    const int fd = openat(parent, part.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat info {};
    // Looks at the opened object rather than at the name, so the answer holds for the very
    // descriptor that is returned.
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
        // The reason is kept in a variable because close may change errno, which make_folders
        // reads after this returns.
        const int why = S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
        close(fd);
        errno = why;
        return -1;
    }
    return fd;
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
    // stat follows links, so a link to a device counts as one; a name that cannot be looked at
    // does not.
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

bool name_fits(const std::string& folder, const std::string& entry)
{
    // pathconf gives -1 both on failure and when there is no fixed limit; either way the common
    // 255 bytes apply.
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return entry.size() <= (limit > 0 ? static_cast<std::size_t>(limit) : max_entry_bytes);
}

std::uint64_t process_id()
{
    return static_cast<std::uint64_t>(getpid());
}

bool process_gone(std::uint64_t id)
{
    const pid_t pid = static_cast<pid_t>(id);
    // The cast back catches ids that pid_t cannot hold: with a 32-bit pid_t, 4294967297 would turn
    // into 1. Zero and negative values are refused because kill would take them for process
    // groups.
    if (pid <= 0 || static_cast<std::uint64_t>(pid) != id)
        return false;
    // Signal 0 delivers nothing and only checks. A process that belongs to someone else fails with
    // EPERM, which still means that it runs.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

int hold_file(std::FILE* stream)
{
    // The duplicate shares the stream's open file description, so the lock taken through it
    // outlasts the closing of the stream and ends once release_file has closed this descriptor
    // too.
    const int held = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
    // Without locks on this file system the descriptor still syncs.
    if (held >= 0)
        static_cast<void>(flock(held, LOCK_EX | LOCK_NB));
    return held;
}

void start_writeback(int held)
{
#ifdef SYNC_FILE_RANGE_WRITE
    // Offset 0 with length 0 means from the start through to the end of the file.
    if (held >= 0)
        static_cast<void>(sync_file_range(held, 0, 0, SYNC_FILE_RANGE_WRITE));
#else
    static_cast<void>(held);
#endif
}

bool sync_held_file(int held)
{
    return held >= 0 && fsync(held) == 0;
}

void release_file(int held)
{
    if (held >= 0)
        close(held);
}

bool remove_unheld_file(const std::string& name)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOFOLLOW makes it
    // fail on a link. The second attempt serves files that may be written but not read.
    int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fd = open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const Descriptor file(fd);
    struct stat info {};
    // A lock held through another open of the file makes flock fail at once instead of waiting.
    // When it succeeds, the lock is kept until the descriptor closes, after the unlink.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    return unlink(name.c_str()) == 0;
}

bool sync_folder(const std::string& name)
{
    // Opened for reading rather than with kFolderFlags, since fsync does not accept an O_PATH
    // descriptor.
    const Descriptor folder(open(name.empty() ? "." : name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.get() >= 0 && fsync(folder.get()) == 0;
}

bool is_link(const std::string& name)
{
    struct stat info {};
    return lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::error_code make_folders(const std::string& root, const std::vector<std::string>& parts, std::string& failed_at,
                             bool create)
{
    if (create)
        if (const std::error_code error = make_root(root, failed_at))
            return error;
    Descriptor folder(open(root.empty() ? "." : root.c_str(), kFolderFlags));
    failed_at = root;
    if (folder.get() < 0)
        return last_error();
    for (const std::string& part : parts) {
        // Grows along with the walk, so on failure it already names the level at fault: root "out"
        // with parts "a" and "b" gives "out/a", then "out/a/b". An empty root or one ending in a
        // slash gets no extra slash.
        failed_at += (failed_at.empty() || failed_at.back() == '/' ? "" : "/") + part;
        const int next = open_level(folder.get(), part, create);
        if (next < 0)
            return last_error();
        // The parent is closed only now that its child is open, so a single folder is held between
        // rounds, however deep the path.
        folder.reset(next);
    }
    failed_at.clear();
    return {};
}

}  // namespace native

}  // namespace tonecast

#endif

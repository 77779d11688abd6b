// Windows: every name goes to the wide-character API, converted from UTF-8.
#ifdef _WIN32

#include "common/native_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace tonecast {


namespace native {

namespace {

std::wstring wide(const std::string& text)
{
    // MultiByteToWideChar reports a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // With the length passed explicitly no terminating null is counted or written, so the result
    // needs no trimming, unlike a conversion with -1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

// Accepts an invalid handle, which lets identity_of pass on what CreateFileW returned without a
// check of its own.
std::optional<FileIdentity> identity(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    // Joins the two 32-bit halves of the index: high 1 and low 2 give 4294967298.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Reads the thread's last error, so it must run before another API call replaces it.
std::error_code last_error()
{
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

// A folder made, or one that stands there already and is no link.
bool make_level(const std::wstring& path, bool links_allowed, bool create)
{
    if (create && CreateDirectoryW(path.c_str(), nullptr))
        return true;
    // An existing entry is not yet a success: the same error comes back for a plain file, so its
    // attributes are checked below. Without create the function goes straight to that check.
    if (create && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (!links_allowed && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
        // The attribute query succeeded and left no fitting error, so one is set for last_error to
        // report.
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

}  // namespace

std::string comparison_key(const std::string& name)
{
    std::wstring text = wide(name);
    if (text.empty())
        return name;
    // The invariant upper case, as NTFS compares names.
    std::wstring upper(text.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                                     upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    // When the mapping fails the name serves as its own key, so it still equals an identical
    // spelling.
    if (length <= 0)
        return name;
    upper.resize(static_cast<std::size_t>(length));
    return name_of(std::filesystem::path(upper));
}

std::FILE* open_file(const std::string& name, const char* mode)
{
    return _wfopen(wide(name).c_str(), wide(mode).c_str());
}

std::FILE* create_new_file(const std::string& name)
{
    // _O_EXCL together with _O_CREAT makes the existence check and the creation one step, so two
    // runs cannot both create the same name.
    const int descriptor = _wopen(wide(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return nullptr;
    std::FILE* stream = _fdopen(descriptor, "wb");
    // A stream owns its descriptor and closes it in fclose; when none could be made, the
    // descriptor is still this function's to close.
    if (!stream)
        _close(descriptor);
    return stream;
}

std::optional<FileIdentity> identity_of(const std::string& name)
{
    // No access asked for, and every kind of sharing allowed: only the
    // file's information is read. Backup semantics let a folder open too.
    const HANDLE handle = CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const std::optional<FileIdentity> result = identity(handle);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return result;
}

std::optional<FileIdentity> standard_output_identity()
{
    return identity(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool is_device(const std::string& name)
{
    // Opened without access, as identity_of does; only a file on a disk has
    // the type FILE_TYPE_DISK.
    const HANDLE handle = CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A name that cannot be opened, such as one that does not exist yet, is not reported as a
    // device.
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool device = GetFileType(handle) != FILE_TYPE_DISK;
    CloseHandle(handle);
    return device;
}

std::optional<std::uint64_t> regular_file_size(std::FILE* stream)
{
    // The handle still belongs to the stream and must not be closed here.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    LARGE_INTEGER size {};
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool name_fits(const std::string&, const std::string& entry)
{
    // The limit is compared with UTF-16 units, not bytes: 200 letters "é" take 400 bytes in UTF-8
    // but 200 units, and fit.
    return wide(entry).size() <= max_entry_bytes;
}

std::uint64_t process_id()
{
    return GetCurrentProcessId();
}

bool process_gone(std::uint64_t id)
{
    // Process ids have 32 bits here. Without this check the cast below would turn 4294967300 into
    // 4 and ask about a different process.
    if (id > 0xFFFFFFFFu)
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    // OpenProcess gives this error for an id that no process has. Other failures, such as denied
    // access, leave the question open and count as not gone.
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // A process that has ended can still be opened while someone keeps a handle to it, so its exit
    // code decides. One that exited with the value of STILL_ACTIVE counts as running.
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// Windows lets no one delete a file that a writer has open, which is the
// lock another run needs to see.
int hold_file(std::FILE* stream)
{
    // The duplicate keeps the file open after the stream is closed, until release_file; -1 on
    // failure, which the functions below accept.
    return _dup(_fileno(stream));
}

void start_writeback(int)
{
}

bool sync_held_file(int held)
{
    return held >= 0 && _commit(held) == 0;
}

void release_file(int held)
{
    if (held >= 0)
        _close(held);
}

bool remove_unheld_file(const std::string& name)
{
    const std::wstring path = wide(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Links and folders are turned down before the delete is tried, as is a name whose attributes
    // cannot be read.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return false;
    return DeleteFileW(path.c_str()) != 0;
}

bool sync_folder(const std::string&)
{
    return true;
}

bool is_link(const std::string& name)
{
    const DWORD attributes = GetFileAttributesW(wide(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::error_code make_folders(const std::string& root, const std::vector<std::string>& parts, std::string& failed_at,
                             bool create)
{
    const std::wstring top = wide(root);
    // Both separators end a level, and the search starts at 1 to step over a leading one:
    // "C:\out\a" gives "C:", "C:\out" and "C:\out\a". Without create the loop does not run, and
    // root's levels are not looked at one by one.
    for (std::size_t end = top.find_first_of(L"/\\", 1); create; end = top.find_first_of(L"/\\", end + 1)) {
        const std::wstring level = top.substr(0, end);
        // A drive ("C:") or a share's first parts cannot be made and need not be.
        if (!level.empty() && level.back() != L':' && !make_level(level, true, true) &&
            GetFileAttributesW(level.c_str()) == INVALID_FILE_ATTRIBUTES) {
            failed_at = name_of(std::filesystem::path(level));
            return last_error();
        }
        if (end == std::wstring::npos)
            break;
    }
    // An empty root stands for the current folder, so the parts are appended to "." instead of
    // starting at the drive's root.
    std::wstring path = top.empty() ? L"." : top;
    for (const std::string& part : parts) {
        path += L"\\" + wide(part);
        // Links are refused from here on, while the levels of root above allow them. The path
        // grows by one part per round, so each parent has been made or checked before its child.
        if (!make_level(path, false, create)) {
            failed_at = name_of(std::filesystem::path(path));
            return last_error();
        }
    }
    failed_at.clear();
    return {};
}

}  // namespace native

}  // namespace tonecast

#endif

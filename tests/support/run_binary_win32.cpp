// Windows: the program is started with CreateProcessW, its arguments quoted
// as the C runtime splits them again.
#ifdef _WIN32

#include "support/run_binary.h"

#include <windows.h>

#include "common/native_files.h"

namespace tonecast {


namespace {

// One argument as CommandLineToArgvW and the C runtime read it back:
// quoted, each quote escaped, and the backslashes before a quote (or the
// closing one) doubled.
std::wstring quoted(const std::wstring& text)
{
    // A backslash is counted first and written later, because its number of copies depends on the
    // character that follows.
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 2 * 1 + 1 = 3, then the quote; before another
        // character it stays one.
        result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    // A folder name ending in a backslash gets two, or the last one would escape the closing
    // quote.
    result.append(2 * backslashes, L'\\');
    return result + L"\"";
}

// program_name is just what the program sees as argv[0]; the file that runs is TONECAST_BINARY in
// either case.
RunResult run_program(const std::string& directory, const std::string& program_name,
                      const std::vector<std::string>& args)
{
    RunResult result{-1, ""};
    std::wstring command_line = quoted(native::path_of(program_name).wstring());
    for (const std::string& arg : args)
        command_line += L" " + quoted(native::path_of(arg).wstring());

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0))
        return result;
    // The pipe was made with both ends inheritable; the child needs just the write end.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const std::wstring binary = native::path_of(TONECAST_BINARY).wstring();
    const std::wstring folder = native::path_of(directory).wstring();
    // CreateProcessW may write into the command line, hence the mutable data(). With the binary
    // given separately, the plain name "tonecast" is not searched for.
    const BOOL started = CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &process);
    // Closed before reading: with this copy open, ReadFile would go on waiting after the child has
    // ended.
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return result;
    }
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) && got > 0)
        result.output.append(chunk, got);
    CloseHandle(read_end);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // The low 8 bits match what a POSIX system reports, so -1 reads as 255 on both.
    if (GetExitCodeProcess(process.hProcess, &code))
        result.exit_code = static_cast<int>(code & 0xFF);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

}  // namespace

RunResult run_tonecast(const std::string& directory, const std::vector<std::string>& args)
{
    return run_program(directory, TONECAST_BINARY, args);
}

RunResult run_tonecast_as_installed(const std::string& directory, const std::vector<std::string>& args)
{
    return run_program(directory, "tonecast", args);
}

}  // namespace tonecast

#endif

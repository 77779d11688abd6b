/*
 * Rebuilds the arguments from the system's own wide command line and switches the two output
 * streams and the console over to UTF-8 bytes. The constructor fills the words first and only then
 * takes pointers into them; the destructor gives back the console's code page after flushing.
 */
#ifdef _WIN32

#include "common/command_line.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace tonecast {


namespace {

std::string utf8(const wchar_t* text)
{
    // The size counts the terminating null, so "A" gives 2, and 1 or less means empty text or a
    // failed conversion.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.pop_back();  // the terminating null
    return result;
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        for (int i = 0; i < count; ++i)
            words.push_back(utf8(wide[i]));
        LocalFree(wide);
    } else {
        words.assign(argv, argv + argc);
    }
    for (std::string& word : words)
        pointers.push_back(word.data());
    // No word may be added from here on: a reallocation would leave the pointers dangling.
    pointers.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    console_code_page = GetConsoleOutputCP();
    if (console_code_page != 0)
        SetConsoleOutputCP(CP_UTF8);
}

CommandLine::~CommandLine()
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (console_code_page != 0)
        SetConsoleOutputCP(console_code_page);
}

}  // namespace tonecast

#endif

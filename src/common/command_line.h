#pragma once

#include <string>
#include <vector>

namespace tonecast {

// The program's arguments as UTF-8 strings, on every system. On Windows
// they are taken from the wide-character command line (argv there holds
// them in the ANSI code page, which cannot spell most names), and while
// the object exists standard output and standard error pass bytes as they
// are (no CR added before each LF) to a console showing UTF-8, so that a
// run prints the same bytes as elsewhere.
class CommandLine {
public:
    CommandLine(int argc, char** argv);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int argc() const { return static_cast<int>(words.size()); }
    // argv()[argc()] is a null pointer, as in main's.
    char** argv() { return pointers.data(); }

private:
    std::vector<std::string> words;
    std::vector<char*> pointers;
    unsigned console_code_page = 0;  // Windows: the console's own, given back at the end
};

}  // namespace tonecast

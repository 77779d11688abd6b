// POSIX systems: arguments are bytes already, in the locale's encoding
// (UTF-8 on any current system), and are kept as they are.
#ifndef _WIN32

#include "common/command_line.h"

namespace tonecast {


CommandLine::CommandLine(int argc, char** argv) : words(argv, argv + argc)
{
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
}

CommandLine::~CommandLine() = default;

}  // namespace tonecast

#endif

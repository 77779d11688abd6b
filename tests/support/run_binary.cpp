/*
 * Runs the built program or a shell script for a test and collects its standard output and exit
 * code. emulator_words and program_words supply the words that start the program. run_tonecast and
 * run_shell join them into a quoted command line for popen, while run_tonecast_as_installed forks
 * and calls execv itself, because it has to choose argv[0].
 */
#include "support/run_binary.h"

namespace tonecast {


// The caller makes sure that offset + 3 lies inside the vector; the index is not checked.
unsigned read_le32(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    // The top byte is made unsigned before its shift, since a value from 0x80 up would not fit an
    // int there. Bytes 70 17 00 00 give 0x1770, which is 6000.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<unsigned>(bytes[offset + 3]) << 24;
}

}  // namespace tonecast

// POSIX systems; run_binary_win32.cpp is the Windows version.
#ifndef _WIN32

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace tonecast {


namespace {

std::string quoted(const std::string& text)
{
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    std::string result = "'";
    for (char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

// The words joined by blanks, each quoted for the shell or as they are.
std::string program_command(bool quote)
{
    std::string command;
    for (const std::string& word : program_words())
        command += (command.empty() ? "" : " ") + (quote ? quoted(word) : word);
    return command;
}

RunResult run_command(const std::string& command)
{
    RunResult result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char chunk[4096];
    size_t got;
    // Reads to the end of the output before pclose waits, so a child with much to print cannot
    // block on a full pipe.
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        result.output.append(chunk, got);
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

// TONECAST_EMULATOR holds the emulator's words separated by '|'.
std::vector<std::string> emulator_words()
{
    std::vector<std::string> words;
    const std::string emulator = TONECAST_EMULATOR;
    // An empty setting gives no words. "a|b" gives two: start goes from 0 to 2, then to 4, past
    // the size of 3.
    for (std::size_t start = 0; !emulator.empty() && start <= emulator.size();) {
        const std::size_t bar = std::min(emulator.find('|', start), emulator.size());
        words.push_back(emulator.substr(start, bar - start));
        start = bar + 1;
    }
    return words;
}

std::vector<std::string> program_words()
{
    std::vector<std::string> words = emulator_words();
    words.push_back(TONECAST_BINARY);
    return words;
}

RunResult run_tonecast(const std::string& directory, const std::vector<std::string>& args)
{
    std::string command = "cd " + quoted(directory) + " && " + program_command(true);
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    return run_command(command);
}

RunResult run_shell(const std::string& directory, const std::string& script)
{
    return run_command("cd " + quoted(directory) + " && TONECAST=" + quoted(program_command(false)) + " && " + script);
}

RunResult run_tonecast_as_installed(const std::string& directory, const std::vector<std::string>& args)
{
    std::vector<std::string> words = program_words();
    // Without an emulator the path itself gives way to the plain name; the path to execute is then
    // taken from TONECAST_BINARY below.
    if (words.size() == 1) {
        words[0] = "tonecast";
    } else {
        // qemu-user's -0 sets the argv[0] that the program sees.
        words.insert(words.end() - 1, {"-0", "tonecast"});
    }
    const std::string program = words[0] == "tonecast" ? std::string(TONECAST_BINARY) : words[0];
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in words, which must not change from here to execv.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    RunResult result{-1, ""};
    int out[2];
    if (pipe(out) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec.
        close(out[0]);
        if (dup2(out[1], STDOUT_FILENO) < 0 || chdir(directory.c_str()) != 0)
            _exit(127);
        close(out[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held this end open, the read loop below would never see the end of the
    // output.
    close(out[1]);
    if (child < 0) {
        close(out[0]);
        return result;
    }
    char chunk[4096];
    ssize_t got;
    while ((got = read(out[0], chunk, sizeof(chunk))) != 0) {
        if (got > 0)
            result.output.append(chunk, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    result.exit_code = waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tonecast

#endif

#include "support/run_binary.h"

unsigned read_le32(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<unsigned>(bytes[offset + 3]) << 24;
}

// POSIX systems; run_binary_win32.cpp is the Windows version.
#ifndef _WIN32

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result + "'";
}

RunResult run_command(const std::string& command)
{
    RunResult result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        result.output.append(chunk, got);
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

RunResult run_tonecast(const std::string& directory, const std::vector<std::string>& args)
{
    std::string command = "cd " + quoted(directory) + " && " + quoted(TONECAST_BINARY);
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    return run_command(command);
}

RunResult run_shell(const std::string& directory, const std::string& script)
{
    return run_command("cd " + quoted(directory) + " && TONECAST=" + quoted(TONECAST_BINARY) + " && " + script);
}

RunResult run_tonecast_as_installed(const std::string& directory, const std::vector<std::string>& args)
{
    std::vector<std::string> words{"tonecast"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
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
        execv(TONECAST_BINARY, argv.data());
        _exit(127);
    }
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

#endif

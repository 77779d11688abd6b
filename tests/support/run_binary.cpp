#include "support/run_binary.h"

#include <cstdio>
#include <sys/wait.h>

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

unsigned read_le32(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<unsigned>(bytes[offset + 3]) << 24;
}

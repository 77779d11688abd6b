#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
    int exit_code;       // the process exit code (255 for a -1 status)
    std::string output;  // everything the program printed on standard output
};

// Runs the built tonecast binary in the given directory with these arguments.
RunResult run_tonecast(const std::string& directory, const std::vector<std::string>& args);

// Runs a shell script in the given directory with $TONECAST set to the built
// binary; what the script prints on standard output and its exit code.
RunResult run_shell(const std::string& directory, const std::string& script);

// Little-endian 32-bit value at a byte offset of a file's contents.
unsigned read_le32(const std::vector<uint8_t>& bytes, std::size_t offset);

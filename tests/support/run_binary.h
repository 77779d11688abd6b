#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tonecast {

struct RunResult {
    int exit_code;       // the process exit code, its low 8 bits (255 for a -1 status)
    std::string output;  // everything the program printed on standard output
};

// The emulator and its options when a cross build's tests run under one
// (qemu-user), else nothing: the words before a built program's path.
std::vector<std::string> emulator_words();

// The words that start the built tonecast binary: its path, behind the
// emulator and the emulator's options when a cross build's tests run under
// one (qemu-user). POSIX systems only.
std::vector<std::string> program_words();

// Runs the built tonecast binary in the given directory with these arguments.
RunResult run_tonecast(const std::string& directory, const std::vector<std::string>& args);

// Runs a shell script in the given directory with $TONECAST set to the built
// binary (behind its emulator in a cross build: scripts use $TONECAST
// unquoted); what the script prints on standard output and its exit code.
// POSIX systems only.
RunResult run_shell(const std::string& directory, const std::string& script);

// The same, with the plain name "tonecast" as the program name (argv[0]),
// as a shell gives it to an installed program: the help text prints that
// name, which then does not depend on where the build folder is.
RunResult run_tonecast_as_installed(const std::string& directory, const std::vector<std::string>& args);

// Little-endian 32-bit value at a byte offset of a file's contents.
unsigned read_le32(const std::vector<uint8_t>& bytes, std::size_t offset);

}  // namespace tonecast

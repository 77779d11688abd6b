#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tonecast {

struct BatchRun {
    int exit_code = -1;  // -1 when the process did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// The built tonecast-batch, run in a folder with its two output streams
// kept apart and default signal dispositions, as a shell would start it.
class BatchProcess {
public:
    // With stderr_on_terminal, standard error is a pseudo-terminal (120
    // columns wide), as when a person runs the program.
    BatchProcess(const std::string& directory, const std::vector<std::string>& args,
                 bool stderr_on_terminal = false);
    ~BatchProcess();
    BatchProcess(const BatchProcess&) = delete;
    BatchProcess& operator=(const BatchProcess&) = delete;

    // Reads until standard error holds a whole line; false when it ended first.
    bool wait_for_error_line();
    void send(int signal_number);
    // Reads both streams to their end and reaps the process.
    BatchRun finish();

private:
    // One poll of the two pipes; false once both have ended.
    bool read_some();

    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    BatchRun run;
};

// Runs it to the end.
BatchRun run_batch(const std::string& directory, const std::vector<std::string>& args);

}  // namespace tonecast

#pragma once

#include <atomic>

namespace tonecast {

// While one exists, SIGINT, SIGTERM, SIGHUP and SIGPIPE (unless the process
// was started with them ignored) do not end the process: they set a flag
// that the run checks between blocks, so that it can remove its temporary
// files and report the interruption. Blocking
// calls are not restarted after such a signal, so a write into a stalled
// pipe gives up too. SIGXFSZ is ignored, so a file size limit fails the
// write like a full disk. The previous handlers come back on destruction.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // A signal handler has no context to reach, so the flag is the process's.
    static const std::atomic<bool>& flag();
    static bool requested() { return flag().load(); }
    // The signal that set the flag (the last one, if several came), or 0.
    static int signal_number();
};

}  // namespace tonecast

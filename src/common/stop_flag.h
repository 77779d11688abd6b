#pragma once

namespace tonecast {

// The flag behind StopSignals, shared by its POSIX and Windows halves: a
// signal handler has no context to reach, so it is the process's.
namespace stop_flag {

void clear();
// The handler both halves install; only lock-free atomics, safe in a handler.
extern "C" void on_stop_signal(int signal_number);

}  // namespace stop_flag

}  // namespace tonecast

#include "common/stop_signals.h"

#include "common/stop_flag.h"

namespace tonecast {

namespace {

std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free number");

}  // namespace

void stop_flag::clear()
{
    stop_requested.store(false);
    stop_signal.store(0);
}

namespace stop_flag {

// C linkage from its declaration, as a signal handler should have.
void on_stop_signal(int signal_number)
{
    // Stored before the flag, so that whoever sees the flag set finds the number already there.
    stop_signal.store(signal_number);
    stop_requested.store(true);
}

}  // namespace stop_flag

const std::atomic<bool>& StopSignals::flag()
{
    return stop_requested;
}

int StopSignals::signal_number()
{
    return stop_signal.load();
}

}  // namespace tonecast

// Windows: Ctrl-C, Ctrl-Break and a termination request arrive as the C
// runtime's SIGINT, SIGBREAK and SIGTERM; there is no SIGHUP, SIGPIPE or
// SIGXFSZ. The runtime calls the handler on a thread of its own and then
// resets the signal to its default, so a second Ctrl-C still ends a run
// that no longer responds.
#ifdef _WIN32

#include "common/stop_signals.h"

#include <csignal>

namespace {

std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free number");

constexpr int stop_signals[] = {SIGINT, SIGBREAK, SIGTERM};
using Handler = void (*)(int);
Handler previous[sizeof stop_signals / sizeof stop_signals[0]];

extern "C" void on_stop_signal(int signal_number)
{
    stop_signal.store(signal_number);
    stop_requested.store(true);
}

}  // namespace

StopSignals::StopSignals()
{
    stop_requested.store(false);
    stop_signal.store(0);
    for (std::size_t i = 0; i < sizeof stop_signals / sizeof stop_signals[0]; ++i) {
        previous[i] = std::signal(stop_signals[i], on_stop_signal);
        // An ignored signal stays ignored.
        if (previous[i] == SIG_IGN)
            std::signal(stop_signals[i], SIG_IGN);
    }
}

StopSignals::~StopSignals()
{
    for (std::size_t i = 0; i < sizeof stop_signals / sizeof stop_signals[0]; ++i)
        std::signal(stop_signals[i], previous[i] == SIG_ERR ? SIG_DFL : previous[i]);
}

const std::atomic<bool>& StopSignals::flag()
{
    return stop_requested;
}

int StopSignals::signal_number()
{
    return stop_signal.load();
}

#endif

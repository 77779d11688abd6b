// Windows: Ctrl-C, Ctrl-Break and a termination request arrive as the C
// runtime's SIGINT, SIGBREAK and SIGTERM; there is no SIGHUP, SIGPIPE or
// SIGXFSZ. The runtime calls the handler on a thread of its own and then
// resets the signal to its default, so a second Ctrl-C still ends a run
// that no longer responds.
#ifdef _WIN32

#include "common/stop_signals.h"

#include <csignal>

#include "common/stop_flag.h"

namespace tonecast {


namespace {

constexpr int stop_signals[] = {SIGINT, SIGBREAK, SIGTERM};
using Handler = void (*)(int);
Handler previous[sizeof stop_signals / sizeof stop_signals[0]];

}  // namespace

StopSignals::StopSignals()
{
    stop_flag::clear();
    for (std::size_t i = 0; i < sizeof stop_signals / sizeof stop_signals[0]; ++i) {
        previous[i] = std::signal(stop_signals[i], stop_flag::on_stop_signal);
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

}  // namespace tonecast

#endif

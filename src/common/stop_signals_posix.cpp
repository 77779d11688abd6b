// POSIX systems; stop_signals_win32.cpp is the Windows version, and
// stop_signals.cpp the flag both set.
#ifndef _WIN32

#include "common/stop_signals.h"

#include <csignal>

#include <signal.h>

#include "common/stop_flag.h"

namespace tonecast {


namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction previous[sizeof stop_signals / sizeof stop_signals[0]];
// A file size limit then fails the write (EFBIG) instead of killing the
// process with its temporaries left behind.
struct sigaction previous_file_size;

}  // namespace

StopSignals::StopSignals()
{
    stop_flag::clear();
    struct sigaction action {};
    action.sa_handler = stop_flag::on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    for (std::size_t i = 0; i < sizeof stop_signals / sizeof stop_signals[0]; ++i) {
        sigaction(stop_signals[i], nullptr, &previous[i]);
        // An ignored signal stays ignored, as nohup and background jobs expect.
        if (previous[i].sa_handler != SIG_IGN)
            sigaction(stop_signals[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous_file_size);
}

StopSignals::~StopSignals()
{
    for (std::size_t i = 0; i < sizeof stop_signals / sizeof stop_signals[0]; ++i)
        sigaction(stop_signals[i], &previous[i], nullptr);
    sigaction(SIGXFSZ, &previous_file_size, nullptr);
}

}  // namespace tonecast

#endif

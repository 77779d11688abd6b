#include "batch/batch_progress.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "batch/batch_plan.h"
#include "batch/clock_text.h"
#include "common/utf8_text.h"

namespace tonecast {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The terminal's width, or 80 when it cannot be told.
std::size_t columns(std::FILE* stream)
{
#ifdef _WIN32
    (void)stream;
#else
    struct winsize size {};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

bool is_terminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

}  // namespace

BatchProgress::BatchProgress(Mode chosen, const BatchPlan& batch, std::FILE* output)
    : mode(chosen), plan(batch), stream(output)
{
}

BatchProgress::Mode BatchProgress::mode_for(bool quiet, std::FILE* stream)
{
    if (quiet)
        return Mode::Quiet;
    return is_terminal(stream) ? Mode::Live : Mode::Lines;
}

std::string BatchProgress::describe(const BatchPlan& plan, const SongJob& job)
{
    return utf8::printable(plan.files()[job.file].path) + " song " + std::to_string(job.song + 1);
}

void BatchProgress::song_finished(const SongJob& job, const SongResult& result, const ProgressState& state)
{
    if (mode != Mode::Lines)
        return;
    std::string line = "[" + std::to_string(state.finished) + "/" + std::to_string(state.total) + "] " +
                       status_name(result.status) + ": " + describe(plan, job);
    if (result.status == SongStatus::Failed) {
        line += ": " + utf8::printable(result.error.message);
    } else {
        line += " -> " + utf8::printable(job.outputs.front());
        if (job.outputs.size() > 1)
            line += " (+" + std::to_string(job.outputs.size() - 1) + ")";
    }
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

std::string BatchProgress::live_line(const ProgressState& state) const
{
    const double speed = state.elapsed > 0.0 ? state.done_seconds / state.elapsed : 0.0;
    std::string line = std::to_string(state.finished) + "/" + std::to_string(state.total) + " songs, " +
                       clock_text(state.done_seconds) + " of song time, " + format("%.0fx real time", speed) +
                       ", elapsed " + clock_text(state.elapsed);
    if (speed > 0.0 && state.total_seconds > state.done_seconds)
        line += ", ETA " + clock_text((state.total_seconds - state.done_seconds) / speed);
    if (state.failed > 0)
        line += ", " + std::to_string(state.failed) + " failed";
    return line;
}

void BatchProgress::update(const ProgressState& state, bool force)
{
    if (mode != Mode::Live)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && line_shown && now - last_draw < kRedrawInterval)
        return;
    last_draw = now;
    std::string line = live_line(state);
    const std::size_t width = columns(stream);
    if (line.size() >= width)
        line.resize(width - 1);
    // Back to the start of the line, the new text, and spaces over the rest
    // of the old one (no escape sequence: every console takes this).
    const std::size_t length = line.size();
    if (length < shown_length)
        line.append(shown_length - length, ' ');
    shown_length = length;
    std::fprintf(stream, "\r%s", line.c_str());
    std::fflush(stream);
    line_shown = true;
}

void BatchProgress::finish()
{
    if (mode == Mode::Live && line_shown) {
        std::fputc('\n', stream);
        std::fflush(stream);
    }
    line_shown = false;
    shown_length = 0;
}

}  // namespace tonecast

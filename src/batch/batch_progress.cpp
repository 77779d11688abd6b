/*
 * Shows how far a batch has come, as a live line rewritten in place, as one line per finished
 * song, or not at all. song_finished reports single songs and update redraws the live line from
 * the counts it is given, with live_line choosing the text. shown_length and line_shown record
 * what is on the screen, so that each new text can cover the old one. There is no locking here:
 * BatchRunner makes these calls from the thread that follows the workers.
 */
#include "batch/batch_progress.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <vector>

#include "batch/batch_plan.h"
#include "batch/clock_text.h"
#include "common/utf8_text.h"

namespace tonecast {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The pattern must take exactly one double. Text beyond 63 characters is cut off.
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
    // A terminal may answer with zero columns, which counts as unknown. The result is therefore at
    // least 1, and update can subtract one from it.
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

std::size_t BatchProgress::terminal_columns(std::FILE* stream)
{
    return is_terminal(stream) ? columns(stream) : 0;
}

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
    // In live mode only failures get a line of their own; other songs show up just in the counts.
    // A song that fails at the end of its file arrives here a second time, with the finished count
    // unchanged.
    if (mode == Mode::Live && result.status == SongStatus::Failed) {
        print_above(describe(plan, job) + ": failed: " + utf8::printable(result.error.message));
        return;
    }
    if (mode != Mode::Lines)
        return;
    std::string line = "[" + std::to_string(state.finished) + "/" + std::to_string(state.total) + "] " +
                       status_name(result.status) + ": " + describe(plan, job);
    if (result.status == SongStatus::Failed) {
        line += ": " + utf8::printable(result.error.message);
    } else {
        // Needs at least one output. A song with six files shows the first one followed by "(+5)".
        line += " -> " + utf8::printable(job.outputs.front());
        if (job.outputs.size() > 1)
            line += " (+" + std::to_string(job.outputs.size() - 1) + ")";
    }
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

std::string BatchProgress::live_line(const ProgressState& state, std::size_t width)
{
    // Song seconds per wall-clock second: 300 seconds rendered in 10 give 30x. At the very start,
    // with no time elapsed, the speed is 0 and the ETA is left out instead of being divided by
    // zero.
    const double speed = state.elapsed > 0.0 ? state.done_seconds / state.elapsed : 0.0;
    // The parts in the line's order, and the order they give way in when
    // the terminal is narrow: elapsed, song time, speed, ETA; the counts and
    // the failures stay.
    struct Part {
        std::string text;
        int drop_rank;  // 0: never dropped
    };
    std::vector<Part> parts{{std::to_string(state.finished) + "/" + std::to_string(state.total) + " songs", 0},
                            {clock_text(state.done_seconds) + " of song time", 3},
                            {format("%.0fx real time", speed), 2},
                            {"elapsed " + clock_text(state.elapsed), 4}};
    // With 900 seconds in total, 300 done and a speed of 30, the ETA is 600 / 30 = 20 seconds.
    if (speed > 0.0 && state.total_seconds > state.done_seconds)
        parts.push_back({"ETA " + clock_text((state.total_seconds - state.done_seconds) / speed), 1});
    if (state.failed > 0)
        parts.push_back({std::to_string(state.failed) + " failed", 0});
    const auto joined = [&parts]() {
        std::string line;
        for (const Part& part : parts)
            line += (line.empty() ? "" : ", ") + part.text;
        return line;
    };
    std::string line = joined();
    // Each round removes one rank and measures again, so no more is dropped than needed. A line
    // exactly as long as the width is still too long, which keeps the last column free and the
    // cursor from wrapping. If there is no ETA, rank 1 removes nothing.
    for (int rank = 4; rank >= 1 && width > 0 && line.size() >= width; --rank) {
        parts.erase(std::remove_if(parts.begin(), parts.end(), [rank](const Part& p) { return p.drop_rank == rank; }),
                    parts.end());
        line = joined();
    }
    return line;
}

void BatchProgress::print_above(const std::string& text)
{
    // Over the live line, which the next update draws again below it.
    std::string line = "\r" + text;
    // The spaces wipe out the tail of a longer live line, which would otherwise stay visible
    // behind the message.
    if (text.size() < shown_length)
        line.append(shown_length - text.size(), ' ');
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
    // The cursor now stands on an empty line, so there is nothing left to cover. Clearing
    // line_shown also lets the next update draw at once, without waiting for the interval.
    shown_length = 0;
    line_shown = false;
}

void BatchProgress::update(const ProgressState& state, bool force)
{
    if (mode != Mode::Live)
        return;
    const auto now = std::chrono::steady_clock::now();
    // A forced call skips the wait. The runner forces the last update, so the final counts appear
    // even right after another redraw.
    if (!force && line_shown && now - last_draw < kRedrawInterval)
        return;
    last_draw = now;
    const std::size_t width = columns(stream);
    std::string line = live_line(state, width);
    // live_line never drops the counts and failures, so its text can still be too long for a very
    // narrow terminal and is cut here.
    if (line.size() >= width)
        line.resize(width - 1);
    // Back to the start of the line, the new text, and spaces over the rest
    // of the old one (no escape sequence: every console takes this).
    const std::size_t length = line.size();
    // The length is saved before padding, so that shown_length covers only the text. Going from 70
    // to 58 characters adds 12 spaces and records 58; recording 70 would pad every later line for
    // nothing.
    if (length < shown_length)
        line.append(shown_length - length, ' ');
    shown_length = length;
    std::fprintf(stream, "\r%s", line.c_str());
    // The line has no newline at its end, so a buffered stream could hold it back without this.
    std::fflush(stream);
    line_shown = true;
}

void BatchProgress::finish()
{
    // After print_above the cursor is already on a fresh line and line_shown is false, so no blank
    // line is added. The reset below makes a second call do nothing.
    if (mode == Mode::Live && line_shown) {
        std::fputc('\n', stream);
        std::fflush(stream);
    }
    line_shown = false;
    shown_length = 0;
}

}  // namespace tonecast

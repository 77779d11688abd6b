#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

#include "batch/song_result.h"

namespace tonecast {

class BatchPlan;
struct SongJob;

// Where a batch stands, for the progress line.
struct ProgressState {
    std::size_t finished = 0;  // songs converted, skipped or failed
    std::size_t total = 0;
    std::size_t failed = 0;
    double done_seconds = 0.0;   // song time rendered so far
    double total_seconds = 0.0;  // song time to render, of the songs not skipped or failed
    double elapsed = 0.0;        // wall-clock seconds
};

// The progress of a batch on standard error: on a terminal one line kept
// up to date (songs done, song time done, speed, elapsed, ETA, failures),
// fitted to the terminal's width, with each failure printed on a line of
// its own above it as it happens; otherwise one line per finished song; or
// nothing at all.
class BatchProgress {
public:
    enum class Mode { Live, Lines, Quiet };

    BatchProgress(Mode mode, const BatchPlan& plan, std::FILE* stream = stderr);

    // Live on a terminal, else lines; Quiet stays quiet.
    static Mode mode_for(bool quiet, std::FILE* stream);

    void song_finished(const SongJob& job, const SongResult& result, const ProgressState& state);
    // Redraws the live line, at most ten times a second unless forced.
    void update(const ProgressState& state, bool force = false);
    // Ends the live line, so that what follows starts on a line of its own.
    void finish();

    // The song as lines and the summary name it: "path song N".
    static std::string describe(const BatchPlan& plan, const SongJob& job);
    // The columns of a terminal, or 0 when the stream is none.
    static std::size_t terminal_columns(std::FILE* stream);
    // The live line's text for a terminal of `width` columns (0: any):
    // elapsed time, song time, speed and ETA dropped in that order until it
    // fits; the counts and failures are always kept.
    static std::string live_line(const ProgressState& state, std::size_t width);

private:
    // A line of its own above the live line.
    void print_above(const std::string& text);

    Mode mode;
    const BatchPlan& plan;
    std::FILE* stream;
    bool line_shown = false;
    std::size_t shown_length = 0;  // of the live line's text on the screen
    std::chrono::steady_clock::time_point last_draw;
};

}  // namespace tonecast

/*
 * Turns the converter's progress calls into a word, a row of dots and a line end on the console.
 */
#include "app/console_progress.h"

#include "app/console.h"

namespace tonecast {

void ConsoleProgress::phase_started(Phase phase, int64_t /*total_samples*/)
{
    console.print(phase == Phase::Skipping ? "Skipping" : "Generating");
    next_dot = dot_interval;
}

void ConsoleProgress::block_done(Phase phase, int64_t done_samples)
{
    if (phase == Phase::Skipping) {
        console.dot();
        return;
    }
    // A block can pass several thresholds: 40000 samples at the first call give two dots, for
    // 16384 and 32768.
    while (done_samples >= next_dot) {
        console.dot();
        next_dot += dot_interval;
    }
}

void ConsoleProgress::phase_ended(Phase /*phase*/)
{
    console.end_line();
}

}  // namespace tonecast

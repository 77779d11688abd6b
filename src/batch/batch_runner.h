#pragma once

#include <atomic>
#include <vector>

#include "batch/song_result.h"

namespace tonecast {

class BatchPlan;
class BatchProgress;
struct BatchOptions;

// Converts the jobs of a plan on worker threads of one process. The
// longest songs go first, so that no long song is left running alone at
// the end; each worker converts one song at a time into its own machine.
// The calling thread keeps the progress: every line is printed from it.
// A cancel stops the workers between blocks; the songs not finished then
// are left Interrupted (or Pending, when never started).
class BatchRunner {
public:
    BatchRunner(const BatchPlan& plan, const BatchOptions& options, const std::atomic<bool>* cancel);

    // The result of each job, by its index in the plan.
    std::vector<SongResult> run(int threads, BatchProgress& progress);

private:
    const BatchPlan& plan;
    const BatchOptions& options;
    const std::atomic<bool>* cancel;
};

}  // namespace tonecast

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "batch/song_result.h"

namespace tonecast {

class BatchPlan;
class BatchProgress;
struct BatchOptions;
struct ProgressState;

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
    struct WorkQueue;
    struct SampleTally;

    // One worker's loop: the next job in the queue's order until none is
    // left or the batch is cancelled.
    void work(WorkQueue& queue, int worker, std::vector<SongResult>& results) const;
    // The calling thread's loop: reports the songs the workers finish and
    // keeps the progress line up to date, until every worker has stopped.
    void follow_progress(WorkQueue& queue, SampleTally& tally, const std::vector<SongResult>& results,
                         BatchProgress& progress) const;
    void report_finished(const std::vector<std::size_t>& seen, int64_t in_progress, SampleTally& tally,
                         const std::vector<SongResult>& results, ProgressState& state,
                         BatchProgress& progress) const;

    const BatchPlan& plan;
    const BatchOptions& options;
    const std::atomic<bool>* cancel;
};

}  // namespace tonecast

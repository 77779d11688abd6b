#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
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
    // What failed at the ends of files but is no song's: playlists.
    const std::vector<std::string>& failures() const { return file_failures; }
    // Whether a worker was still busy a few seconds after a stop and was
    // left behind: the process must then end without waiting for it.
    bool abandoned_workers() const { return abandoned; }

private:
    struct WorkQueue;
    struct SampleTally;

    // One worker's loop: the next job in the queue's order until none is
    // left or the batch is cancelled.
    void work(WorkQueue& queue, int worker, std::vector<SongResult>& results) const;
    // The calling thread's loop: reports the songs the workers finish and
    // keeps the progress line up to date, until every worker has stopped
    // (true) or a stop found some still busy after a grace (false).
    bool follow_progress(WorkQueue& queue, SampleTally& tally, const std::vector<SongResult>& results,
                         BatchProgress& progress) const;
    // Once a file's last song finished: its album gain and playlist
    // (FileFinisher), with the lock released meanwhile.
    void finish_file(WorkQueue& queue, std::size_t file, std::vector<SongResult>& results,
                     std::unique_lock<std::mutex>& guard) const;
    void report_finished(const std::vector<std::size_t>& seen, int64_t in_progress, SampleTally& tally,
                         const std::vector<SongResult>& results, ProgressState& state,
                         BatchProgress& progress) const;

    const BatchPlan& plan;
    const BatchOptions& options;
    const std::atomic<bool>* cancel;
    std::vector<std::string> file_failures;
    bool abandoned = false;
};

}  // namespace tonecast

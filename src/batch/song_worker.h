#pragma once

#include <atomic>
#include <cstdint>

#include "batch/song_result.h"
#include "endings/song_ending.h"

namespace tonecast {

class BatchPlan;
struct BatchOptions;
struct SongJob;

// Converts the songs of a batch one at a time, each into its own machine,
// by the road that tonecast takes for one song: the same steps with the
// same settings, so that each output holds tonecast's bytes. Outputs are
// written under temporaries and renamed when complete; after a failure or
// a cancel nothing of the song is left. One worker per thread.
class SongWorker {
public:
    SongWorker(const BatchPlan& plan, const BatchOptions& options, const std::atomic<bool>* cancel);

    // rendered follows the samples done so far: the skipped ones, then the
    // recorded ones.
    SongResult convert(const SongJob& job, std::atomic<int64_t>& rendered);

private:
    // With frames below 0: the length each output states, as complete.
    bool outputs_complete(const SongJob& job, int64_t frames) const;
    SongResult convert_to_its_end(const SongJob& job, EndingSetup setup, std::atomic<int64_t>& rendered);
    SongResult render_to_its_end(const SongJob& job, EndingSetup& setup, std::atomic<int64_t>& rendered, bool& again);

    const BatchPlan& plan;
    const BatchOptions& options;
    const std::atomic<bool>* cancel;
};

}  // namespace tonecast

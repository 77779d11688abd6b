#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "batch/song_result.h"

namespace tonecast {

class BatchPlan;
class SongLoudness;
struct BatchOptions;
struct ConversionSettings;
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
    bool outputs_complete(const SongJob& job) const;
    // FLAC outputs decoded whole (FlacCheck), of this run's format and length.
    bool flac_outputs_complete(const SongJob& job) const;
    // Why an output name is refused before anything opens it, or nothing.
    std::string refused_output(const SongJob& job) const;
    // --normalize: the factor that brings the song to the target, from a
    // first rendering into a meter alone. 0, or -1 when it could not render.
    int normalization(const SongJob& job, const ConversionSettings& settings, double& factor) const;
    // The meters beside the writers, when the outputs carry gains.
    std::shared_ptr<SongLoudness> gain_meters(const SongJob& job, int channels) const;

    const BatchPlan& plan;
    const BatchOptions& options;
    const std::atomic<bool>* cancel;
};

}  // namespace tonecast

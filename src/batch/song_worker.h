#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "batch/song_result.h"
#include "convert/conversion_settings.h"
#include "endings/song_ending.h"

namespace tonecast {

class AyFileReader;
class BatchPlan;
class Emulator;
class OutputSet;
class SongConversion;
class OutputFolder;
class SongLoudness;
struct BatchOptions;
struct ConversionError;
struct SongJob;

// Converts the songs of a batch one at a time, each into its own machine,
// by the road that tonecast takes for one song: the same steps with the
// same settings, so that each output holds tonecast's bytes. Outputs are
// written under temporaries and renamed when complete; after a failure or
// a cancel nothing of the song is left. The plan keeps no file's blocks:
// the worker reads the file of each song again (once for the songs of one
// file that come one after another). One worker per thread.
class SongWorker {
public:
    SongWorker(const BatchPlan& plan, const BatchOptions& options, const std::atomic<bool>* cancel);
    ~SongWorker();

    // rendered follows the samples done so far: the skipped ones, then the
    // recorded ones.
    // Never throws: a failure of memory or of the file system fails the song.
    SongResult convert(const SongJob& job, std::atomic<int64_t>& rendered);

private:
    // A song started on its machine, as both renderings begin.
    struct StartedSong {
        ConversionSettings settings;
        std::unique_ptr<Emulator> emulator;
        std::unique_ptr<SongConversion> conversion;
        int channels = 0;
    };

    bool start(const SongJob& job, const AyFileReader& reader, StartedSong& song, SongResult& failure) const;
    bool prepare_outputs(const SongJob& job, const AyFileReader& reader, const StartedSong& song, int64_t longest,
                         OutputSet& outputs, double& scale, SongResult& failure) const;
    int open_outputs(const SongJob& job, const AyFileReader& reader, const StartedSong& song, int64_t frames,
                     OutputSet& outputs, std::shared_ptr<SongLoudness>& loudness) const;
    SongResult convert_song(const SongJob& job, std::atomic<int64_t>& rendered);
    SongResult render(const SongJob& job, const AyFileReader& reader, std::atomic<int64_t>& rendered);
    // With frames below 0: the length each output states, as complete.
    bool outputs_complete(const SongJob& job, int64_t frames) const;
    OutputFolder folder_of(const SongJob& job) const;
    // The job's file, read again unless it was the last one; nullptr after
    // filling error.
    const AyFileReader* reader_for(const SongJob& job, ConversionError& error);
    SongResult convert_to_its_end(const SongJob& job, const AyFileReader& reader, EndingSetup setup,
                                  std::atomic<int64_t>& rendered);
    SongResult render_to_its_end(const SongJob& job, const AyFileReader& reader, EndingSetup& setup,
                                 std::atomic<int64_t>& rendered, bool& again);
    // FLAC outputs decoded whole (FlacCheck), of this run's format and length
    // (with frames below 0, the length each states).
    bool flac_outputs_complete(const SongJob& job, int64_t frames) const;
    // Why an output name is refused before anything opens it, or nothing.
    std::string refused_output(const SongJob& job) const;
    // --normalize: the factor that brings the song to the target, from a
    // first rendering into a meter alone. 0, or -1 when it could not render.
    int normalization(const SongJob& job, const AyFileReader& reader, const ConversionSettings& settings,
                      double& factor) const;
    // The meters beside the writers, when the outputs carry gains.
    std::shared_ptr<SongLoudness> gain_meters(const SongJob& job, int channels) const;

    const BatchPlan& plan;
    const BatchOptions& options;
    const std::atomic<bool>* cancel;
    std::unique_ptr<AyFileReader> last_reader;
    std::size_t last_file = 0;
};

}  // namespace tonecast

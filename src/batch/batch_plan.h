#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ayfile/ay_file_reader.h"
#include "convert/song_machine.h"
#include "convert/recording_plan.h"

namespace tonecast {

class CollectionScan;
struct BatchOptions;

// One song to convert.
struct SongJob {
    std::size_t file = 0;  // index into BatchPlan::files
    int song = 0;          // 0-based
    std::vector<std::string> outputs;
    std::string machine;      // as SongMachine names it, when the batch needs it
    RecordingPlan recording;  // the times as the song's settings give them, the fade included
    int64_t fade_samples = 0; // the last samples of the recording, faded out
};

// One input of the batch, read or not.
struct PlannedFile {
    std::string path;
    std::string relative;                  // its folder below the given folder
    std::unique_ptr<AyFileReader> reader;  // its texts and songs (no blocks); null when it could not be read
    std::string error;                     // why not, or why no song could be chosen
    int error_song = 0;                    // the 1-based song the error is about, 0 for the file
    std::vector<int> songs;                // the chosen songs, 0-based
    std::vector<SongMachine> machines;     // their machines, when the batch needs them
    std::string note;                      // what was chosen in the file's stead, for the manifest
    std::vector<std::size_t> jobs;         // their indices into BatchPlan::jobs
};

// The work of a batch: its files in the order of the scan (the paths that
// could not be read among them), then, once the outputs are assigned, one
// job per chosen song in the same order. The files' blocks are not kept:
// the workers read each file again when its songs come up, so that a
// batch holds the texts of its files and only the workers' files whole.
class BatchPlan {
public:
    // Reads every file the scan found and chooses its songs.
    void load(const CollectionScan& scan, const BatchOptions& options);
    // Names every chosen song's outputs and settles its recording times.
    void assign_outputs(const BatchOptions& options);
    // Removes the temporaries that killed runs left under the names the
    // jobs will write (stale_temporaries), in every output folder that
    // exists and is reached through no link.
    void reclaim_temporaries(const BatchOptions& options) const;

    const std::vector<PlannedFile>& files() const { return file_list; }
    const std::vector<SongJob>& jobs() const { return job_list; }

private:
    // The listing, the manifest and the separated outputs name or count by
    // the songs' machines; a plain conversion does not need them.
    static bool needs_machines(const BatchOptions& options);
    static void find_machines(PlannedFile& file, const BatchOptions& options);

    std::vector<PlannedFile> file_list;
    std::vector<SongJob> job_list;
};

}  // namespace tonecast

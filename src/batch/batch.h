#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "batch/song_result.h"

namespace tonecast {

class BatchPlan;
class OutputTarget;
struct BatchOptions;
struct ManifestRow;

// tonecast-batch once its options are read: finds the files, then lists
// their songs or converts them on worker threads with progress on standard
// error, writes the manifest and prints the summary on standard output.
class Batch {
public:
    // 0 when every song converted (or was complete already), 1 when some
    // song or file failed, 128 + the signal's number when a signal stopped it.
    int run(const BatchOptions& options);

    // The manifest's rows: each file that could not be read, and each
    // finished song, in the order of the scan.
    static std::vector<ManifestRow> manifest_rows(const BatchPlan& plan, const BatchOptions& options,
                                                  const std::vector<SongResult>& results);

private:
    // The manifest's temporary, opened (its folder made) before any song:
    // 0, or -1 after the reason on standard error.
    static int open_manifest(const std::string& path, const std::string& out_dir, OutputTarget& target,
                             std::FILE*& file);
    // Each file that could not be read, on standard error.
    static void report_unreadable(const BatchPlan& plan);
    int list(BatchPlan& plan, const BatchOptions& options);
    // What failed at the ends of files (playlists), after the summary.
    static void print_file_failures(const std::vector<std::string>& failures);
    void print_summary(const BatchPlan& plan, const BatchOptions& options, const std::vector<SongResult>& results,
                       double elapsed, bool interrupted);
};

}  // namespace tonecast

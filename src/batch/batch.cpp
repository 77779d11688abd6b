/*
 * Runs a batch conversion from the given paths to an exit status, or lists the songs instead when
 * a listing is asked for. The paths are scanned and loaded into one plan, and the output root and
 * the manifest are tried before the first song is rendered, so a batch that cannot store its work
 * ends early. The runner then returns one result per planned job, and a job's index in the plan is
 * also its index in the results, which the manifest rows and the summary both rely on. Listings
 * and the summary go to standard output, complaints to standard error.
 */
#include "batch/batch.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/batch_progress.h"
#include "batch/batch_runner.h"
#include "batch/clock_text.h"
#include "batch/collection_scan.h"
#include "batch/manifest_writer.h"
#include "batch/song_end_detection.h"
#include "batch/output_folder.h"
#include "batch/song_listing.h"
#include "common/utf8_text.h"
#include "common/message_sink.h"
#include "common/native_files.h"
#include "common/stop_signals.h"
#include "files/output_target.h"

namespace tonecast {

namespace fs = std::filesystem;

namespace {

// Messages of the front end itself: errors, on standard error.
class StandardError final : public MessageSink {
public:
    void write(const char* text, std::size_t length) override
    {
        std::fwrite(text, 1, length, stderr);
        std::fflush(stderr);
    }
};

// Written by length and without a format, so percent signs or a zero byte in the text come out as
// they are.
void print(std::FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}


// A line of the batch itself on standard error.
void complain(const std::string& text)
{
    std::fprintf(stderr, "tonecast-batch: %s\n", utf8::printable(text).c_str());
}

// The reason a folder cannot be made or written in, or nothing: checked
// once before any song, so that a root that cannot be written stops the
// batch with the system's reason instead of failing every song.
std::string unwritable_folder(const std::string& name)
{
    const fs::path folder = native::path_of(name);
    std::error_code error;
    // With an error code given, a missing folder simply yields false here instead of throwing.
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        // The error code decides, not the returned bool, which is also false when there was
        // nothing left to create.
        if (error)
            return "cannot create the folder " + name + ": " + error.message();
    }
    // The clock ticks in the name make a clash with another batch probing the same folder
    // unlikely.
    const fs::path probe = folder / (".tonecast-batch-probe-" + std::to_string(std::chrono::steady_clock::now()
                                                                                  .time_since_epoch()
                                                                                  .count()));
    // Cleared so that an older failure's number is not reported as the reason; if the call sets
    // none, EACCES stands in below.
    errno = 0;
    std::FILE* file = native::create_new_file(native::name_of(probe));
    if (!file)
        return "cannot write in the folder " + name + ": " + std::strerror(errno != 0 ? errno : EACCES);
    std::fclose(file);
    // The result is ignored: once the probe could be created, the folder counts as writable.
    fs::remove(probe, error);
    return {};
}

// Why no song at all is to be converted or listed, or nothing.
std::string no_song(const BatchPlan& plan)
{
    // Counts the files that have a reader, to tell paths that gave nothing readable from a
    // selection that matched nothing.
    std::size_t read = 0;
    for (const PlannedFile& file : plan.files()) {
        if (!file.songs.empty())
            return {};
        read += file.reader ? 1 : 0;
    }
    if (plan.files().empty())
        return "no song to convert: no .AY file in the given paths";
    if (read == 0)
        return "no song to convert: no file could be read";
    return "no song to convert: the selection picks no song of the " + std::to_string(read) +
           (read == 1 ? " file read" : " files read");
}

// Song time the machine had to play for one job, skipped part included: at 44100 Hz, 88200 skipped
// and 441000 recorded samples give 2 + 10 = 12 seconds. A result that names its own length source
// replaces the planned recording length with its seconds.
double rendered_seconds(const SongJob& job, const SongResult& result, double rate)
{
    const double recorded = result.length_source ? result.seconds
                                                 : static_cast<double>(job.recording.record_samples) / rate;
    return static_cast<double>(job.recording.skip_samples) / rate + recorded;
}

// Where a song planned without detection ends: its file's length, or the options'.
const char* planned_source(const SongJob& job, const BatchOptions& options)
{
    // A song length of 0 means that the file gives none, so the options' duration applies even
    // when file lengths are wanted.
    return options.settings.duration_from_file && job.recording.song_length > 0 ? "file" : "default";
}

}  // namespace

// Returns 0 when all went well, 1 when anything failed or there was nothing to do, and 128 plus
// the signal's number after a stop, so 130 for SIGINT, which is 2. A stop takes precedence over
// failures.
int Batch::run(const BatchOptions& options)
{
    // Lives until run returns, so a stop is still noticed while the manifest and the summary are
    // written.
    const StopSignals stop_signals;
    CollectionScan scan;
    for (const std::string& path : options.paths)
        scan.add(path);
    BatchPlan plan;
    plan.load(scan, options);
    // Asked before the listing branch too, so a listing without songs also ends with 1. The
    // unreadable files are printed first, as they may be the cause.
    const std::string nothing = no_song(plan);
    if (!nothing.empty()) {
        report_unreadable(plan);
        complain(nothing);
        return 1;
    }
    // Leaves before the output root is probed or the manifest opened, so neither is touched by a
    // listing.
    if (options.list || options.json)
        return list(plan, options);

    plan.assign_outputs(options);
    plan.reclaim_temporaries(options);
    if (!options.out_dir.empty()) {
        const std::string why = unwritable_folder(options.out_dir);
        if (!why.empty()) {
            complain("the output root: " + why);
            return 1;
        }
    }
    // A name that a link stands at is replaced, never written through.
    OutputTarget manifest(options.manifest, OutputTarget::Links::Replace);
    // Stays null when no manifest is wanted, which is what the writing step below tests.
    std::FILE* manifest_file = nullptr;
    if (!options.manifest.empty() && open_manifest(options.manifest, options.out_dir, manifest, manifest_file) != 0)
        return 1;

    BatchProgress progress(BatchProgress::mode_for(options.progress == BatchOptions::Progress::Quiet, stderr), plan);
    // A steady clock, so a change of the system time cannot distort the speed; scanning and
    // loading are not counted.
    const auto start = std::chrono::steady_clock::now();
    BatchRunner runner(plan, options, &StopSignals::flag());
    const std::vector<SongResult> results = runner.run(options.jobs, progress);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read once, so that the summary and the exit status agree even if a signal arrives while the
    // manifest is being written.
    const bool interrupted = StopSignals::requested();

    bool failed = false;
    for (const PlannedFile& file : plan.files())
        failed = failed || !file.error.empty();
    for (const SongResult& result : results)
        failed = failed || result.status == SongStatus::Failed;
    failed = failed || !runner.failures().empty();

    // Written after a stop as well, with rows for the songs that finished. If writing fails, the
    // batch counts as failed although its songs are done.
    if (manifest_file) {
        StandardError messages;
        if (ManifestWriter::write(manifest, manifest_file, manifest_rows(plan, options, results), messages) != 0)
            failed = true;
    }
    print_summary(plan, options, results, elapsed, interrupted);
    print_file_failures(runner.failures());
    // std::_Exit below runs no destructors and need not flush streams, so the summary has to be
    // out before it.
    std::fflush(stdout);
    const int status = interrupted ? 128 + StopSignals::signal_number() : failed ? 1 : 0;
    // A worker still blocked in the system after a stop is not waited for.
    if (runner.abandoned_workers())
        std::_Exit(status);
    return status;
}

// Returns 0 with the open stream in file, or -1 after one line of complaint. A bare name has an
// empty parent path, so no folder is made for it.
int Batch::open_manifest(const std::string& path, const std::string& out_dir, OutputTarget& target, std::FILE*& file)
{
    const fs::path folder = native::path_of(path).parent_path();
    std::error_code error;
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        if (const ConversionError failure = OutputFolder::of_file(out_dir, path).make()) {
            complain("cannot create the folder of the manifest " + path + ": " + failure.message);
            return -1;
        }
    }
    errno = 0;
    // The target's own messages are discarded because the complaint below gives the reason: the
    // system's if errno was set, otherwise the target's last error.
    file = target.open(MessageSink::discarded());
    if (file)
        return 0;
    complain("cannot write the manifest " + path + ": " +
             (errno != 0 ? std::string(std::strerror(errno)) : target.last_error().message));
    return -1;
}

void Batch::report_unreadable(const BatchPlan& plan)
{
    for (const PlannedFile& file : plan.files())
        if (!file.error.empty())
            std::fprintf(stderr, "%s: %s\n", utf8::printable(file.path).c_str(), utf8::printable(file.error).c_str());
}

// Returns 1 when any file had an error, although the remaining songs are still listed. The plan is
// not const because detecting song ends first needs each song's outputs assigned.
int Batch::list(BatchPlan& plan, const BatchOptions& options)
{
    // Song lengths are counted in interrupt periods: 3000 of them at 50 per second make 60
    // seconds.
    const double rate = options.settings.interrupt_freq;
    bool failed = false;
    for (const PlannedFile& file : plan.files())
        failed = failed || !file.error.empty();
    if (!options.json)
        report_unreadable(plan);
    std::vector<DetectedEnd> ends;
    if (options.ending.in_listing) {
        plan.assign_outputs(options);  // each song's planned recording
        ends = detect_song_ends(plan, options);
    }
    // Null tells the listing that no ends were looked for, which differs from an empty result.
    const std::vector<DetectedEnd>* found = options.ending.in_listing ? &ends : nullptr;
    print(stdout, options.json ? SongListing::json(plan, rate, found)
                               : SongListing::table(plan, rate, BatchProgress::terminal_columns(stdout), found));
    std::fflush(stdout);
    return failed ? 1 : 0;
}

// Rows follow the plan's file order, whatever order the songs finished in. A file's own error
// comes first, then its songs.
std::vector<ManifestRow> Batch::manifest_rows(const BatchPlan& plan, const BatchOptions& options,
                                              const std::vector<SongResult>& results)
{
    std::vector<ManifestRow> rows;
    for (const PlannedFile& file : plan.files()) {
        if (!file.error.empty()) {
            ManifestRow row;
            row.input = file.path;
            row.song = file.error_song;
            if (file.reader)
                row.author = file.reader->get_author();
            row.status = status_name(SongStatus::Failed);
            row.error = file.error;
            rows.push_back(std::move(row));
        }
        for (const std::size_t index : file.jobs) {
            const SongJob& job = plan.jobs()[index];
            const SongResult& result = results[index];
            // After a stop, songs that were never finished have another status and get no row.
            if (result.status != SongStatus::Converted && result.status != SongStatus::Skipped &&
                result.status != SongStatus::Failed)
                continue;
            ManifestRow row;
            row.input = file.path;
            // Songs are numbered from 0 in the reader and from 1 in the manifest.
            row.song = job.song + 1;
            row.title = file.reader->get_song_name(job.song);
            row.machine = job.machine;
            row.author = file.reader->get_author();
            row.note = file.note;
            // A failed song keeps has_seconds unset and lists no outputs.
            if (result.status != SongStatus::Failed) {
                row.has_seconds = true;
                // Only the recorded part counts here, unlike in rendered_seconds: 441000 samples
                // at 44100 Hz are 10 seconds, however much was skipped before them.
                row.seconds = result.length_source
                                  ? result.seconds
                                  : static_cast<double>(job.recording.record_samples) / options.settings.sample_freq;
                row.length_source = result.length_source ? result.length_source : planned_source(job, options);
                row.outputs = job.outputs;
            }
            row.status = status_name(result.status);
            row.error = result.error.message;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void Batch::print_file_failures(const std::vector<std::string>& failures)
{
    for (const std::string& failure : failures)
        print(stdout, "  " + utf8::printable(failure) + "\n");
}

void Batch::print_summary(const BatchPlan& plan, const BatchOptions& options, const std::vector<SongResult>& results,
                          double elapsed, bool interrupted)
{
    // Indexed by the status's number, so SongStatus values have to stay within 0 to 4; a further
    // status needs a larger array.
    std::size_t counts[5] = {};
    double song_seconds = 0.0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        ++counts[static_cast<int>(results[i].status)];
        if (results[i].status == SongStatus::Converted)
            song_seconds += rendered_seconds(plan.jobs()[i], results[i], options.settings.sample_freq);
    }
    std::size_t unreadable = 0;
    for (const PlannedFile& file : plan.files())
        unreadable += file.error.empty() ? 0 : 1;
    // The two remaining slots are left out, so after a stop the line can read "40 of 100 songs
    // finished".
    const std::size_t finished = counts[static_cast<int>(SongStatus::Converted)] +
                                 counts[static_cast<int>(SongStatus::Skipped)] +
                                 counts[static_cast<int>(SongStatus::Failed)];

    std::string text;
    if (interrupted)
        text += "Interrupted: " + std::to_string(finished) + " of " + std::to_string(results.size()) +
                " songs finished.\n";
    text += std::to_string(results.size()) + " songs: " + std::to_string(counts[static_cast<int>(SongStatus::Converted)]) +
            " converted, " + std::to_string(counts[static_cast<int>(SongStatus::Skipped)]) + " skipped, " +
            std::to_string(counts[static_cast<int>(SongStatus::Failed)]) + " failed";
    if (unreadable > 0)
        text += "; " + std::to_string(unreadable) + (unreadable == 1 ? " file" : " files") + " failed";
    char speed[64] = "";
    // The test avoids a division by zero. 600 seconds of song time in 20 seconds show as "(30x
    // real time)".
    if (elapsed > 0.0)
        std::snprintf(speed, sizeof speed, " (%.0fx real time)", song_seconds / elapsed);
    text += ".\n" + clock_text(song_seconds) + " of song time in " + clock_text(elapsed) + speed + ".\n";

    std::string failures;
    for (const PlannedFile& file : plan.files()) {
        // An error_song of 3 adds " song 3" after the path; 0 leaves it out.
        if (!file.error.empty())
            failures += "  " + utf8::printable(file.path) +
                        (file.error_song > 0 ? " song " + std::to_string(file.error_song) : std::string()) + ": " +
                        utf8::printable(file.error) + "\n";
        for (const std::size_t index : file.jobs)
            if (results[index].status == SongStatus::Failed)
                failures += "  " + BatchProgress::describe(plan, plan.jobs()[index]) + ": " +
                            utf8::printable(results[index].error.message) + "\n";
    }
    if (!failures.empty())
        text += "Failed:\n" + failures;
    print(stdout, text);
}

}  // namespace tonecast

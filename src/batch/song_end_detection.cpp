/*
 * Finds a song's end by rendering it into a SongEnding that is given no targets, so no samples are
 * written. detect_song_end first asks song_ending_setup for something to search for; without a
 * setup the planned length is the answer. Otherwise render_ending runs once, and once more with
 * the loop the first pass found if the ending asks for it. detect_song_ends shares the jobs out
 * among threads through one counter, each thread with its own reader.
 */
#include "batch/song_end_detection.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "ayfile/ay_file_reader.h"
#include "batch/song_ending_setup.h"
#include "common/message_sink.h"
#include "convert/song_conversion.h"
#include "machine/emulator.h"

namespace tonecast {

namespace {

// One rendering into nothing but the ending: false when the song cannot start.
bool render_ending(const SongJob& job, const AyFileReader& reader, const BatchOptions& options, EndingSetup& setup,
                   DetectedEnd& found, bool& again)
{
    ConversionSettings settings = options.settings;
    settings.song_index = job.song;
    const auto emulator = std::make_unique<Emulator>();
    SongConversion conversion(*emulator, MessageSink::discarded());
    conversion.prepare(settings);
    emulator->set_split_channels(settings.mix_mode == MixMode::Separated);
    if (conversion.start(reader, job.song, settings) != 0 || conversion.check_plan(job.recording, settings) != 0) {
        found.error = conversion.last_error().message;
        return false;
    }
    // SongEnding is built from the setup, so the started emulator's output count has to replace
    // the planned one first.
    setup.channel_count = emulator->get_output_count();
    SongEnding ending(setup);
    RecordingPlan recording = job.recording;
    // Renders as long as the ending may need; the length that counts is read from ending.end()
    // afterwards.
    recording.record_samples = ending.longest();
    emulator->set_frame_observer(&ending);
    ProgressListener quiet;
    conversion.render(recording, settings, {&ending}, quiet, nullptr);
    again = ending.needs_second_pass();
    // Kept in the caller's setup, so that a second call starts with this loop known.
    setup.known_loop = ending.loop();
    found.seconds = static_cast<double>(ending.end()) / settings.sample_freq;
    found.source = ending.silent() ? "silent" : end_source_name(ending.source());
    return true;
}

}  // namespace

DetectedEnd detect_song_end(const SongJob& job, const AyFileReader& reader, const BatchOptions& options)
{
    DetectedEnd found;
    const int channels = Emulator::get_channel_count(options.settings.mix_mode);
    std::optional<EndingSetup> setup = song_ending_setup(job, reader, channels, options);
    if (!setup) {
        found.seconds = static_cast<double>(job.recording.record_samples) / options.settings.sample_freq;
        found.source = options.settings.duration_from_file && job.recording.song_length > 0 ? "file" : "default";
        return found;
    }
    bool again = false;
    // At most two passes: what the second one sets in again is not looked at.
    if (render_ending(job, reader, options, *setup, found, again) && again)
        render_ending(job, reader, options, *setup, found, again);
    return found;
}

std::vector<DetectedEnd> detect_song_ends(const BatchPlan& plan, const BatchOptions& options)
{
    const std::vector<SongJob>& jobs = plan.jobs();
    std::vector<DetectedEnd> ends(jobs.size());
    std::atomic<std::size_t> next{0};
    // The plan holds the files' texts only: each worker reads a file again
    // for its songs' blocks.
    const auto work = [&]() {
        AyFileReader reader;
        reader.set_message_sink(&MessageSink::discarded());
        // The file count is no valid index, so it means that no file is loaded. It is set again
        // after a failed load, so the next song of that file tries to load it anew.
        std::size_t loaded = plan.files().size();
        // The atomic increment gives each index to one worker, so no two threads write the same
        // element of ends.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            const std::size_t file = jobs[i].file;
            if (loaded != file && reader.load_file(plan.files()[file].path.c_str()) != 0) {
                ends[i].error = reader.last_error().message;
                loaded = plan.files().size();
                continue;
            }
            loaded = file;
            ends[i] = detect_song_end(jobs[i], reader, options);
        }
    };
    // At least one worker, unless there are no jobs, and never more than jobs: options.jobs of 8
    // with 3 songs gives 3, two new threads and the calling one.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, options.jobs)), jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < count; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    return ends;
}

}  // namespace tonecast

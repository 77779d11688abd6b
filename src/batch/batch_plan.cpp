/*
 * Turns the scan's paths into files with their chosen songs, and those into one job per song with
 * its output names and recording times. The steps build on each other: load fills file_list,
 * assign_outputs reads it to fill job_list, and reclaim_temporaries walks the jobs' outputs. Files
 * and jobs point to each other by index, so neither list may be reordered once the jobs exist.
 */
#include "batch/batch_plan.h"

#include <filesystem>
#include <map>
#include <utility>

#include "batch/batch_options.h"
#include "batch/collection_scan.h"
#include "batch/output_folder.h"
#include "batch/output_namer.h"
#include "common/message_sink.h"
#include "common/native_files.h"
#include "convert/song_conversion.h"
#include "files/stale_temporaries.h"
#include "machine/emulator.h"

namespace tonecast {

namespace fs = std::filesystem;

void BatchPlan::load(const CollectionScan& scan, const BatchOptions& options)
{
    // Both lists are emptied together, because a job left from an earlier load would hold an index
    // into a file_list that has changed.
    file_list.clear();
    job_list.clear();
    // The flag tells which of the scan's two lists the index belongs to, so failures keep their
    // place among the files that were found.
    for (const auto& [is_failure, index] : scan.order()) {
        PlannedFile file;
        if (is_failure) {
            file.path = scan.failures()[index].path;
            file.error = scan.failures()[index].error;
            file_list.push_back(std::move(file));
            continue;
        }
        file.path = scan.files()[index].path;
        file.relative = scan.files()[index].relative;
        auto reader = std::make_unique<AyFileReader>();
        reader->set_message_sink(&MessageSink::discarded());
        // A file that does not load stays in the list with its error, while its reader is dropped
        // here. The null reader left in the entry is what makes assign_outputs pass over it.
        if (reader->load_file(file.path.c_str()) != 0) {
            file.error = reader->last_error().message;
            file_list.push_back(std::move(file));
            continue;
        }
        reader->set_message_sink(nullptr);
        file.songs = options.songs.pick(reader->get_song_count(), reader->get_main_song());
        // Song indices are 0-based, so index 4 in a file of 3 songs is out of range, as the last
        // valid one is 2. The note then speaks of main song 5, and song 0 is taken.
        if (options.songs.is_main() && (file.songs[0] >= reader->get_song_count())) {
            // Players take the first song then; so does the batch, and says so.
            file.note = "the main song " + std::to_string(file.songs[0] + 1) + " is beyond the file's " +
                        std::to_string(reader->get_song_count()) + " songs: song 1 taken";
            file.songs = {0};
        }
        file.reader = std::move(reader);
        // This has to come before forget_blocks, while the reader still holds the whole file.
        if (needs_machines(options))
            find_machines(file, options);
        // The workers read the file again when its songs come up: a plan of
        // many files holds only their texts.
        file.reader->forget_blocks();
        file_list.push_back(std::move(file));
    }
}

bool BatchPlan::needs_machines(const BatchOptions& options)
{
    return options.list || options.json || !options.manifest.empty() ||
           options.settings.mix_mode == MixMode::Separated;
}

void BatchPlan::find_machines(PlannedFile& file, const BatchOptions& options)
{
    // Entry i describes songs[i], a pairing that assign_outputs relies on when it looks a machine
    // up by position.
    file.machines.clear();
    for (const int song : file.songs)
        file.machines.push_back(SongMachine::of(*file.reader, song, options.settings));
}

void BatchPlan::assign_outputs(const BatchOptions& options)
{
    job_list.clear();
    const bool separated = options.settings.mix_mode == MixMode::Separated;
    OutputNamer namer(1, output_extension(options.format));
    // Every input path is made known to the namer before the first name is assigned, including
    // files that could not be read. Merging this loop with the next would name the first file's
    // outputs without regard to later inputs.
    for (const PlannedFile& file : file_list)
        namer.add_input(file.path);
    for (std::size_t f = 0; f < file_list.size(); ++f) {
        PlannedFile& file = file_list[f];
        file.jobs.clear();
        if (!file.reader)
            continue;
        const fs::path input = native::path_of(file.path);
        // With an output folder "out" and a relative folder "a/b" the outputs go to "out/a/b";
        // without one they go to the folder that holds the input.
        const std::string folder =
            native::name_of(options.out_dir.empty() ? input.parent_path()
                                                    : native::path_of(options.out_dir) / native::path_of(file.relative));
        NameFields fields;
        fields.stem = native::name_of(input.stem());
        fields.file = native::name_of(input.filename());
        fields.songs = file.reader->get_song_count();
        fields.author = file.reader->get_author();
        for (std::size_t s = 0; s < file.songs.size(); ++s) {
            const int song = file.songs[s];
            // The machines are missing when needs_machines said no, and a default one stands in.
            // Separated mode makes needs_machines true, so the channel count used below is then
            // the song's own.
            const SongMachine machine = s < file.machines.size() ? file.machines[s] : SongMachine{};
            fields.song = song + 1;
            fields.title = file.reader->get_song_name(song);
            SongJob job;
            job.file = f;
            job.song = song;
            // A separated song of six chip channels gets six files.
            job.outputs = namer.assign(folder, options.name.render(fields),
                                       separated ? machine.chip_channels : 1);
            job.machine = machine.word;
            job.recording = SongConversion::plan(*file.reader, song, options.settings);
            // The recording has to be planned first, since the fade is worked out from it.
            job.fade_samples = fade_plan::extend(job.recording, file.reader->get_fade_length(song), options.settings,
                                                 options.fade);
            // Taken before the push, the size is the index the new job is about to get. If the
            // first file has two songs, it holds jobs 0 and 1, and the next file starts at 2.
            file.jobs.push_back(job_list.size());
            job_list.push_back(std::move(job));
        }
    }
}

}  // namespace tonecast

namespace tonecast {

void BatchPlan::reclaim_temporaries(const BatchOptions& options) const
{
    // Each folder once, with every name the batch writes there.
    std::map<std::string, std::pair<std::size_t, std::vector<std::string>>> folders;
    for (const SongJob& job : job_list) {
        for (const std::string& output : job.outputs) {
            const fs::path path = native::path_of(output);
            // The first mention of a folder creates its entry and later ones add to it, so ten
            // songs written to one folder lead to a single reclaim call with all their names.
            auto& folder = folders[native::name_of(path.parent_path())];
            folder.first = job.file;
            folder.second.push_back(native::name_of(path.filename()));
        }
    }
    for (const auto& [name, folder] : folders) {
        const OutputFolder checked = options.out_dir.empty() ? OutputFolder(name, "")
                                                             : OutputFolder(options.out_dir, file_list[folder.first].relative);
        // A folder that fails the check is left alone, and the loop goes on with the others.
        if (checked.reachable())
            stale_temporaries::reclaim(name, folder.second);
    }
}

}  // namespace tonecast

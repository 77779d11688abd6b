/*
 * Finishes an input file after its songs are done: it pools their loudness into one album gain,
 * sets that in their outputs, then writes the playlist. Results are matched to jobs by position,
 * so both lists must have the same order and length. Problems are not thrown from here but
 * gathered in the Outcome: failed songs by their index in the plan, and at most one playlist
 * message.
 */
#include "batch/file_finisher.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/song_loudness.h"
#include "collection/album_loudness.h"
#include "collection/flac_tag_edit.h"
#include "collection/gain_tags.h"
#include "collection/opus_tags_patch.h"
#include "collection/playlist_writer.h"
#include "common/message_sink.h"
#include "common/native_files.h"
#include "common/utf8_text.h"
#include "files/output_target.h"

namespace tonecast {

namespace fs = std::filesystem;

// Only references are kept, so the plan and options must outlive this object.
FileFinisher::FileFinisher(const BatchPlan& batch, const BatchOptions& batch_options)
    : plan(batch), options(batch_options)
{
}

bool FileFinisher::needed() const
{
    return options.playlist || (options.gain && options.tags && options.format != BatchOptions::Format::Wav);
}

std::string FileFinisher::playlist_name(const BatchPlan& plan, std::size_t file)
{
    const PlannedFile& planned = plan.files()[file];
    // Both front() calls need an entry to exist; finish() turns away files without jobs before it
    // gets here. The folder comes from the output and the stem from the input: in/Foo.ay with
    // out/x.flac gives out/Foo.m3u8.
    const SongJob& first = plan.jobs()[planned.jobs.front()];
    const fs::path folder = native::path_of(first.outputs.front()).parent_path();
    fs::path stem = native::path_of(planned.path).stem();
    return native::name_of(folder / stem) + ".m3u8";
}

FileFinisher::Outcome FileFinisher::finish(std::size_t file, const std::vector<SongResult>& results) const
{
    Outcome outcome;
    if (plan.files()[file].jobs.empty())
        return outcome;
    set_album_gain(file, results, outcome);
    if (options.playlist)
        write_playlist(file, results, outcome);
    return outcome;
}

void FileFinisher::set_album_gain(std::size_t file, const std::vector<SongResult>& results, Outcome& outcome) const
{
    AlbumLoudness album;
    // All songs are pooled before any output is edited, so one song without a measurement leaves
    // every output untouched.
    for (const SongResult& result : results) {
        if (result.status != SongStatus::Converted || !result.loudness)
            return;
        result.loudness->add_to(album);
    }
    GainValues values;
    values.album_loudness = album.integrated_loudness();
    values.album_peak = album.peak();
    if (!values.album_loudness)
        return;  // silence: no gain, as for a track
    const bool opus = options.format == BatchOptions::Format::Opus;
    const GainTags::Comments comments = opus ? GainTags::r128(values) : GainTags::replaygain(values);
    const std::vector<std::size_t>& jobs = plan.files()[file].jobs;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        for (const std::string& output : plan.jobs()[jobs[i]].outputs) {
            std::string why;
            const bool ok = opus ? OpusTagsPatch::edit_file(output, comments, why)
                                 : FlacTagEdit::set(output, comments, why);
            if (ok)
                continue;
            outcome.failed_songs.emplace_back(
                jobs[i], ConversionError{ErrorCode::CannotEncode, "cannot set the album gain of " + output + ": " + why});
            // A file half edited is no file to keep.
            std::error_code ignored;
            // Covers all the song's outputs, even those already tagged. The break then ends this
            // song only, and the outer loop goes on to the next.
            for (const std::string& name : plan.jobs()[jobs[i]].outputs)
                fs::remove(native::path_of(name), ignored);
            break;
        }
    }
}

void FileFinisher::write_playlist(std::size_t file, const std::vector<SongResult>& results, Outcome& outcome) const
{
    const PlannedFile& planned = plan.files()[file];
    const std::string name = playlist_name(plan, file);
    std::vector<PlaylistEntry> entries;
    for (std::size_t i = 0; i < planned.jobs.size(); ++i) {
        // Skipped songs are listed too, unlike in the album gain.
        if (results[i].status != SongStatus::Converted && results[i].status != SongStatus::Skipped)
            continue;
        const SongJob& job = plan.jobs()[planned.jobs[i]];
        for (std::size_t o = 0; o < job.outputs.size(); ++o) {
            PlaylistEntry entry;
            entry.file = job.outputs[o];
            // The cast keeps the fraction: 66150 samples at 44100 give 1.5 seconds.
            entry.seconds = static_cast<double>(job.recording.record_samples) / options.settings.sample_freq;
            entry.author = utf8::tag_text(planned.reader->get_author());
            entry.title = utf8::tag_text(planned.reader->get_song_name(job.song));
            if (entry.title.empty())
                entry.title = std::to_string(job.song + 1);
            // Tells several outputs of one song apart: o = 2 adds (channel C).
            if (job.outputs.size() > 1)
                entry.title += std::string(" (channel ") + static_cast<char>('A' + o) + ")";
            entries.push_back(std::move(entry));
        }
    }
    // An empty list writes no playlist and reports no failure.
    if (entries.empty())
        return;
    const std::string text = PlaylistWriter::text(name, entries);
    OutputTarget target(name);
    std::FILE* stream = target.open(MessageSink::discarded());
    bool ok = stream && std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // Buffered data can still fail to reach the disk at flush or close, so both results count. The
    // stream is closed even after a short write, and commit runs only once everything before it
    // succeeded.
    ok = stream && std::fflush(stream) == 0 && ok;
    if (stream && std::fclose(stream) != 0)
        ok = false;
    if (ok && target.commit(MessageSink::discarded()) == 0)
        return;
    target.discard();
    // The fallback text serves when a write failed but target holds no error of its own.
    outcome.failure = "cannot write playlist " + name + ": " +
                      (target.last_error() ? target.last_error().message : std::string("write failed"));
}

}  // namespace tonecast

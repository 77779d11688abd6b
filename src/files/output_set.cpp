/*
 * Takes a conversion's files through open, rendering, close_files and commit, with a target and a
 * writer for each name at matching indexes. The outcome travels as an int: once it is nonzero,
 * close_files abandons the remaining writers and commit discards the remaining temporaries, so
 * both still have work to do after a failure. File system and memory exceptions while opening or
 * committing become ordinary recorded errors. The first error recorded is the one that stays.
 */
#include "files/output_set.h"

#include <filesystem>
#include <new>
#include <utility>

#include "common/message_sink.h"
#include "writers/wav_writter.h"

namespace tonecast {

OutputSet::OutputSet(std::vector<std::string> file_names, int channels, MessageSink& sink)
    : names(std::move(file_names)), channel_count(channels), messages(sink)
{
}

// The writers are declared after the targets, so they are destroyed before the targets remove
// their temporaries.
OutputSet::~OutputSet()
{
    for (const std::unique_ptr<FileWriter>& writer : writers)
        writer->abandon();
    // Each target removes its own uncommitted temporary.
}

int OutputSet::channels_per_file() const
{
    return names.size() > 1 ? 1 : channel_count;
}

int OutputSet::check_wav_size(int64_t frames, SampleFormat format)
{
    // The limit holds per file: a stereo recording split over two names counts one channel in
    // each, so it may run twice as many frames as in a single file.
    if (frames * channels_per_file() * WavWritter::get_bytes_per_sample(format) <=
        static_cast<int64_t>(WavWritter::kMaxDataSize))
        return 0;
    const ConversionError too_long{ErrorCode::RecordingTooLong, "recording too long for a WAV file (4 GiB limit)"};
    print_error(messages, too_long, ".\n");
    return fail(too_long);
}

void OutputSet::set_links(std::vector<OutputTarget::Links> rules)
{
    links = std::move(rules);
}

void OutputSet::set_sync(bool on)
{
    sync = on;
}

void OutputSet::set_reclaim(bool on)
{
    reclaim = on;
}

// No failure of the file system or of memory leaves the set as an
// exception: it is the open's failure, at the file it came at.
int OutputSet::open(const MakeWriter& make, SampleFormat format, double sample_rate, int64_t frames)
{
    // Files opened before a failure stay in the lists; commit with a nonzero result, or the
    // destructor, removes their temporaries.
    try {
        return open_files(make, format, sample_rate, frames);
    } catch (const std::filesystem::filesystem_error& failure) {
        reason = failure.code();
    } catch (const std::bad_alloc&) {
        reason = std::make_error_code(std::errc::not_enough_memory);
    }
    // The file whose target or writer was being made.
    const std::string name = names.empty() ? std::string() : names[targets.empty() ? 0 : targets.size() - 1];
    const ConversionError failure{ErrorCode::CannotOpenOutput, "cannot open file " + name};
    print_error(messages, failure, "\n");
    return fail(failure);
}

int OutputSet::open_files(const MakeWriter& make, SampleFormat format, double sample_rate, int64_t frames)
{
    const bool single = names.size() == 1;
    targets.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        targets.emplace_back(names[i], i < links.size() ? links[i] : OutputTarget::Links::Follow);
        writers.push_back(make());
        if (reclaim)
            targets.back().reclaim_stale_temporaries();
        // The target prints its own message when it fails, so here the error is only recorded.
        std::FILE* stream = targets.back().open(messages);
        if (!stream)
            return fail(targets.back());
        // A single file starts at channel 0; of several, file i takes channel i.
        const FileLayout layout{channels_per_file(), single ? 0 : static_cast<int>(i), format, sample_rate, frames};
        if (writers.back()->open(stream, names[i], layout) != 0)
            return fail(writers.back()->last_error());
    }
    return 0;
}

std::vector<SampleSink*> OutputSet::sinks() const
{
    // The set keeps ownership: the pointers are good only while it lives, and before open the list
    // is empty.
    std::vector<SampleSink*> list;
    list.reserve(writers.size());
    for (const std::unique_ptr<FileWriter>& writer : writers)
        list.push_back(writer.get());
    return list;
}

void OutputSet::start_writeback() const
{
    if (!sync)
        return;
    for (const OutputTarget& target : targets)
        target.start_writeback();
}

int OutputSet::close_files(int result)
{
    // A failed close changes result for the rest of the loop: if the second of three fails, the
    // first stays closed and the third is abandoned.
    for (const std::unique_ptr<FileWriter>& writer : writers) {
        if (result != 0)
            writer->abandon();
        else if (writer->is_open() && writer->close() != 0)
            result = fail(writer->last_error());
    }
    return result;
}

int OutputSet::commit(int result)
{
    try {
        return commit_files(result);
    } catch (const std::filesystem::filesystem_error& failure) {
        reason = failure.code();
    } catch (const std::bad_alloc&) {
        reason = std::make_error_code(std::errc::not_enough_memory);
    }
    // Does nothing for targets already renamed, since they are no longer pending.
    for (OutputTarget& target : targets)
        target.discard();
    const ConversionError failure{ErrorCode::CannotReplaceOutput, "cannot replace file " + names.front()};
    if (result == 0)
        print_error(messages, failure, "\n");
    return result == 0 ? fail(failure) : result;
}

int OutputSet::commit_files(int result)
{
    // Targets renamed before a failure keep their final names; only those after it are discarded.
    for (OutputTarget& target : targets) {
        if (result == 0 && target.commit(messages, sync) != 0)
            result = fail(target);
        else if (result != 0)
            target.discard();
    }
    return result;
}

const ConversionError& OutputSet::last_error() const
{
    if (error)
        return error;
    // A write that failed during the rendering is known to its writer only.
    for (const std::unique_ptr<FileWriter>& writer : writers)
        if (writer->last_error())
            return writer->last_error();
    return error;
}

int OutputSet::fail(const OutputTarget& target)
{
    // Set before the call below, which fills error and would make this test fail.
    if (!error)
        reason = target.system_reason();
    return fail(target.last_error());
}

int OutputSet::fail(const ConversionError& failure)
{
    if (!error)
        error = failure;
    return -1;
}

}  // namespace tonecast

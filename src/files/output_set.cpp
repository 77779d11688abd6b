#include "files/output_set.h"

#include <utility>

#include "common/message_sink.h"
#include "writers/wav_writter.h"

namespace tonecast {

OutputSet::OutputSet(std::vector<std::string> file_names, int channels, MessageSink& sink)
    : names(std::move(file_names)), channel_count(channels), messages(sink)
{
}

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
    if (frames * channels_per_file() * WavWritter::get_bytes_per_sample(format) <=
        static_cast<int64_t>(WavWritter::kMaxDataSize))
        return 0;
    const ConversionError too_long{ErrorCode::RecordingTooLong, "recording too long for a WAV file (4 GiB limit)"};
    print_error(messages, too_long, ".\n");
    return fail(too_long);
}

int OutputSet::open(const MakeWriter& make, SampleFormat format, double sample_rate, int64_t frames)
{
    const bool single = names.size() == 1;
    targets.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        targets.emplace_back(names[i]);
        writers.push_back(make());
        std::FILE* stream = targets.back().open(messages);
        if (!stream)
            return fail(targets.back().last_error());
        const FileLayout layout{channels_per_file(), single ? 0 : static_cast<int>(i), format, sample_rate, frames};
        if (writers.back()->open(stream, names[i], layout) != 0)
            return fail(writers.back()->last_error());
    }
    return 0;
}

std::vector<SampleSink*> OutputSet::sinks() const
{
    std::vector<SampleSink*> list;
    list.reserve(writers.size());
    for (const std::unique_ptr<FileWriter>& writer : writers)
        list.push_back(writer.get());
    return list;
}

int OutputSet::close_files(int result)
{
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
    for (OutputTarget& target : targets) {
        if (result == 0 && target.commit(messages) != 0)
            result = fail(target.last_error());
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

int OutputSet::fail(const ConversionError& failure)
{
    if (!error)
        error = failure;
    return -1;
}

}  // namespace tonecast

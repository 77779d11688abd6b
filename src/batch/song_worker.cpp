#include "batch/song_worker.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/captured_messages.h"
#include "batch/existing_output.h"
#include "convert/fade_sink.h"
#ifdef TONECAST_HAVE_FLAC
#include "writers/flac_writer.h"
#endif
#include "writers/song_tags.h"
#include "common/native_files.h"
#include "convert/progress_listener.h"
#include "convert/song_conversion.h"
#include "writers/wav_sink.h"
#include "files/output_target.h"
#include "machine/emulator.h"
#include "writers/wav_writter.h"

namespace tonecast {

namespace fs = std::filesystem;

namespace {

// Publishes the rendering's position for the progress line.
class RenderedSamples final : public ProgressListener {
public:
    RenderedSamples(std::atomic<int64_t>& counter, int64_t skipped) : rendered(counter), skip(skipped) {}

    void block_done(Phase phase, int64_t done_samples) override
    {
        rendered.store(phase == Phase::Skipping ? done_samples : skip + done_samples, std::memory_order_relaxed);
    }

private:
    std::atomic<int64_t>& rendered;
    const int64_t skip;
};

// The files of one song: opened under temporaries, then all renamed or all removed.
class SongOutputs {
public:
    SongOutputs(const std::vector<std::string>& names, MessageSink& sink) : messages(sink)
    {
        targets.reserve(names.size());
        for (const std::string& name : names)
            targets.emplace_back(name);
    }

    // Opens every file: WAV, with the INFO chunk when tags are given, or FLAC.
    int open(const BatchOptions& options, int channels_per_file, const ConversionSettings& settings, int64_t frames,
             const SongTags* tags, const std::atomic<bool>* cancel)
    {
        const bool single = targets.size() == 1;
        const bool flac = options.format == BatchOptions::Format::Flac;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const int first = single ? 0 : static_cast<int>(i);
            std::FILE* stream = targets[i].open(messages);
#ifdef TONECAST_HAVE_FLAC
            if (flac) {
                flac_writers.push_back(std::make_unique<FlacWriter>());
                FlacWriter& writer = *flac_writers.back();
                writer.set_message_sink(&messages);
                if (!stream || writer.open(stream, targets[i].name(), channels_per_file, first, settings.sample_format,
                                           settings.sample_freq, frames, options.flac_level,
                                           tags ? tags->vorbis_comments() : FlacWriter::Comments{}) != 0)
                    return -1;
                continue;
            }
#else
            // The command line refuses FLAC in a build without libFLAC.
            if (flac || !stream)
                return -1;
#endif
            writers.push_back(std::make_unique<WavWritter>());
            WavWritter& writer = *writers.back();
            writer.set_message_sink(&messages);
            writer.set_cancel_flag(cancel);
            if (tags)
                writer.set_trailer(tags->info_chunk());
            if (!stream || writer.open(stream, targets[i].name().c_str(), channels_per_file, first,
                                       settings.sample_format, settings.sample_freq, frames) != 0)
                return -1;
        }
        return 0;
    }

    std::vector<SampleSink*> sinks()
    {
        wav_sinks.clear();
        wav_sinks.reserve(writers.size());
        std::vector<SampleSink*> list;
        for (const std::unique_ptr<WavWritter>& writer : writers) {
            wav_sinks.emplace_back(*writer);
            list.push_back(&wav_sinks.back());
        }
#ifdef TONECAST_HAVE_FLAC
        for (const std::unique_ptr<FlacWriter>& writer : flac_writers)
            list.push_back(writer.get());
#endif
        return list;
    }

    // Every file complete under its name, or none of them there.
    int close(int result)
    {
        for (const std::unique_ptr<WavWritter>& writer : writers) {
            if (result != 0)
                writer->abandon();
            else if (writer->is_open() && writer->close() != 0)
                result = -1;
        }
#ifdef TONECAST_HAVE_FLAC
        for (const std::unique_ptr<FlacWriter>& writer : flac_writers) {
            if (result != 0)
                writer->abandon();
            else if (writer->is_open() && writer->close() != 0)
                result = -1;
        }
#endif
        for (OutputTarget& target : targets) {
            if (result == 0)
                result = target.commit(messages);
            else
                target.discard();
        }
        return result;
    }

private:
    MessageSink& messages;
    std::vector<OutputTarget> targets;
    std::vector<std::unique_ptr<WavWritter>> writers;
#ifdef TONECAST_HAVE_FLAC
    std::vector<std::unique_ptr<FlacWriter>> flac_writers;
#endif
    std::vector<WavSink> wav_sinks;
};

SongResult failed(const CapturedMessages& messages)
{
    return SongResult{SongStatus::Failed, messages.first_error()};
}

}  // namespace

SongWorker::SongWorker(const BatchPlan& batch, const BatchOptions& batch_options, const std::atomic<bool>* stop)
    : plan(batch), options(batch_options), cancel(stop)
{
}

bool SongWorker::outputs_complete(const SongJob& job) const
{
    const int channels = Emulator::get_channel_count(options.settings.mix_mode);
    const int per_file = job.outputs.size() > 1 ? 1 : channels;
    const ExistingOutput::Container container =
        options.format == BatchOptions::Format::Flac
            ? ExistingOutput::Container::Flac
            : (options.tags ? ExistingOutput::Container::TaggedWav : ExistingOutput::Container::Wav);
    for (const std::string& name : job.outputs)
        if (!ExistingOutput::is_complete(name, container, per_file,
                                         options.settings.sample_format, options.settings.sample_freq,
                                         job.recording.record_samples))
            return false;
    return true;
}

SongResult SongWorker::convert(const SongJob& job, std::atomic<int64_t>& rendered)
{
    const auto interrupted = [&]() { return cancel && cancel->load(); };
    if (interrupted())
        return SongResult{SongStatus::Interrupted, {}};
    if (options.skip_existing && outputs_complete(job))
        return SongResult{SongStatus::Skipped, {}};

    const AyFileReader& reader = *plan.files()[job.file].reader;
    ConversionSettings settings = options.settings;
    settings.song_index = job.song;
    CapturedMessages messages;
    // A fresh machine for each song, as tonecast has: nothing of the song
    // before can reach this one's bytes, and its few hundred KB cost
    // nothing beside the rendering.
    const auto emulator = std::make_unique<Emulator>();
    SongConversion conversion(*emulator, messages);
    conversion.prepare(settings);
    if (conversion.start(reader, job.song, settings) != 0 || conversion.check_plan(job.recording, settings) != 0)
        return failed(messages);

    const int channels = Emulator::get_channel_count(settings.mix_mode);
    const int per_file = job.outputs.size() > 1 ? 1 : channels;
    if (options.format == BatchOptions::Format::Wav &&
        job.recording.record_samples * per_file * WavWritter::get_bytes_per_sample(settings.sample_format) >
        static_cast<int64_t>(WavWritter::kMaxDataSize))
        return SongResult{SongStatus::Failed, "recording too long for a WAV file (4 GiB limit)"};

    const fs::path folder = native::path_of(job.outputs.front()).parent_path();
    std::error_code error;
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            return SongResult{SongStatus::Failed,
                              "cannot create folder " + native::name_of(folder) + ": " + error.message()};
    }

    const PlannedFile& file = plan.files()[job.file];
    const SongTags tags = SongTags::of(reader, job.song, native::name_of(native::path_of(file.path).stem()));
    SongOutputs outputs(job.outputs, messages);
    int result = outputs.open(options, per_file, settings, job.recording.record_samples,
                              options.tags ? &tags : nullptr, cancel);
    if (result == 0) {
        RenderedSamples progress(rendered, job.recording.skip_samples);
        // The fade goes before every writer; without one the sinks take the
        // renderer's blocks themselves, as tonecast's do.
        const std::vector<SampleSink*> writers = outputs.sinks();
        FadeSink fade(channels, job.recording.record_samples, job.fade_samples, writers);
        const std::vector<SampleSink*> sinks = job.fade_samples > 0 ? std::vector<SampleSink*>{&fade} : writers;
        result = conversion.render(job.recording, settings, sinks, progress, cancel);
    }
    if (result == 0 && interrupted())
        result = -1;
    result = outputs.close(result);
    if (result == 0)
        return SongResult{SongStatus::Converted, {}};
    return interrupted() ? SongResult{SongStatus::Interrupted, {}} : failed(messages);
}

}  // namespace tonecast

#include "batch/song_worker.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/existing_output.h"
#include "batch/output_folder.h"
#include "batch/song_ending_setup.h"
#include "common/conversion_error.h"
#include "common/message_sink.h"
#include "common/native_files.h"
#include "convert/fade_sink.h"
#include "convert/progress_listener.h"
#include "convert/song_conversion.h"
#include "files/output_set.h"
#include "machine/emulator.h"
#include "writers/song_tags.h"
#include "writers/wav_writter.h"
#ifdef TONECAST_HAVE_FLAC
#include "writers/flac_writer.h"
#endif

namespace tonecast {

namespace fs = std::filesystem;

namespace {

// Recorded samples between two starts of the outputs' writeback: about a
// megabyte of 16-bit stereo.
constexpr int64_t kWritebackSamples = int64_t{1} << 18;

// Publishes the rendering's position for the progress line, and lets the
// outputs' data go to the disk while the song renders, so that their sync
// at the end finds little left to write.
class RenderedSamples final : public ProgressListener {
public:
    RenderedSamples(std::atomic<int64_t>& counter, int64_t skipped, const OutputSet& files)
        : rendered(counter), skip(skipped), outputs(files)
    {
    }

    void block_done(Phase phase, int64_t done_samples) override
    {
        rendered.store(phase == Phase::Skipping ? done_samples : skip + done_samples, std::memory_order_relaxed);
        if (phase == Phase::Recording && done_samples - written_back >= kWritebackSamples) {
            outputs.start_writeback();
            written_back = done_samples;
        }
    }

private:
    std::atomic<int64_t>& rendered;
    const int64_t skip;
    const OutputSet& outputs;
    int64_t written_back = 0;
};

// The writer of each file: WAV, with the INFO chunk when tags are given,
// or FLAC with its Vorbis comments.
OutputSet::MakeWriter writer_maker(const BatchOptions& options, const SongTags* tags, MessageSink& messages,
                                   const std::atomic<bool>* cancel)
{
#ifdef TONECAST_HAVE_FLAC
    if (options.format == BatchOptions::Format::Flac)
        return [&options, tags, &messages]() -> std::unique_ptr<FileWriter> {
            auto writer = std::make_unique<FlacWriter>();
            writer->set_message_sink(&messages);
            writer->set_encoding(options.flac_level, tags ? tags->vorbis_comments() : FlacWriter::Comments{});
            return writer;
        };
#else
    // A build without libFLAC refuses --format flac on the command line.
    static_cast<void>(options);
#endif
    return [tags, &messages, cancel]() -> std::unique_ptr<FileWriter> {
        auto writer = std::make_unique<WavWritter>();
        writer->set_message_sink(&messages);
        writer->set_cancel_flag(cancel);
        if (tags)
            writer->set_trailer(tags->info_chunk());
        return writer;
    };
}

SongResult failed(const ConversionError& error)
{
    return SongResult{SongStatus::Failed, error};
}

// The set's error, with the system's reason where the set had one.
SongResult failed(const OutputSet& outputs)
{
    ConversionError error = outputs.last_error();
    if (outputs.system_reason())
        error.message += ": " + outputs.system_reason().message();
    return failed(error);
}

}  // namespace

SongWorker::SongWorker(const BatchPlan& batch, const BatchOptions& batch_options, const std::atomic<bool>* stop)
    : plan(batch), options(batch_options), cancel(stop)
{
}

SongWorker::~SongWorker() = default;

OutputFolder SongWorker::folder_of(const SongJob& job) const
{
    const PlannedFile& file = plan.files()[job.file];
    if (options.out_dir.empty())
        return OutputFolder(native::name_of(native::path_of(job.outputs.front()).parent_path()), "");
    return OutputFolder(options.out_dir, file.relative);
}

const AyFileReader* SongWorker::reader_for(const SongJob& job, ConversionError& error)
{
    if (last_reader && last_file == job.file)
        return last_reader.get();
    last_reader.reset();
    auto fresh = std::make_unique<AyFileReader>();
    fresh->set_message_sink(&MessageSink::discarded());
    const PlannedFile& file = plan.files()[job.file];
    if (fresh->load_file(file.path.c_str()) != 0) {
        error = fresh->last_error();
        return nullptr;
    }
    // Changed since the plan was made: its songs are not the ones planned.
    if (fresh->get_song_count() != file.reader->get_song_count()) {
        error = ConversionError{ErrorCode::CannotReadInput, "cannot read file \"" + file.path + "\": it changed"};
        return nullptr;
    }
    last_reader = std::move(fresh);
    last_file = job.file;
    return last_reader.get();
}

bool SongWorker::outputs_complete(const SongJob& job, int64_t frames) const
{
    const int channels = Emulator::get_channel_count(options.settings.mix_mode);
    const int per_file = job.outputs.size() > 1 ? 1 : channels;
    const auto stated_frames = [this](const std::string& name, ExistingOutput::Container kind, int count) {
        return ExistingOutput::stated_frames(name, kind, count, options.settings.sample_format).value_or(-1);
    };
    const ExistingOutput::Container container =
        options.format == BatchOptions::Format::Flac
            ? ExistingOutput::Container::Flac
            : (options.tags ? ExistingOutput::Container::TaggedWav : ExistingOutput::Container::Wav);
    for (const std::string& name : job.outputs)
        if (!ExistingOutput::is_complete(name, container, per_file,
                                         options.settings.sample_format, options.settings.sample_freq,
                                         frames < 0 ? stated_frames(name, container, per_file) : frames))
            return false;
    return true;
}

SongResult SongWorker::convert(const SongJob& job, std::atomic<int64_t>& rendered)
{
    try {
        return convert_song(job, rendered);
    } catch (const std::bad_alloc&) {
        last_reader.reset();
        return failed(ConversionError{ErrorCode::CannotStart, "out of memory"});
    } catch (const std::exception& failure) {
        last_reader.reset();
        return failed(ConversionError{ErrorCode::CannotStart, failure.what()});
    }
}

SongResult SongWorker::convert_song(const SongJob& job, std::atomic<int64_t>& rendered)
{
    if (cancel && cancel->load())
        return SongResult{SongStatus::Interrupted, {}};
    const std::optional<EndingSetup> ending = song_ending_setup(
        job, *plan.files()[job.file].reader, Emulator::get_channel_count(options.settings.mix_mode), options);
    if (options.skip_existing && outputs_complete(job, ending ? -1 : job.recording.record_samples))
        return SongResult{SongStatus::Skipped, {}};
    ConversionError error;
    const AyFileReader* song_file = reader_for(job, error);
    if (!song_file)
        return failed(error);
    if (ending)
        return convert_to_its_end(job, *song_file, *ending, rendered);
    return render(job, *song_file, rendered);
}

SongResult SongWorker::render(const SongJob& job, const AyFileReader& reader, std::atomic<int64_t>& rendered)
{
    const auto interrupted = [&]() { return cancel && cancel->load(); };
    ConversionSettings settings = options.settings;
    settings.song_index = job.song;
    // The lines go nowhere: the batch reports the failures' values.
    MessageSink& messages = MessageSink::discarded();
    // A fresh machine for each song, as tonecast has: nothing of the song
    // before can reach this one's bytes, and its few hundred KB cost
    // nothing beside the rendering.
    const auto emulator = std::make_unique<Emulator>();
    SongConversion conversion(*emulator, messages);
    conversion.prepare(settings);
    // Separated: a file per chip channel, six of them on a SAM or a TurboSound Spectrum.
    emulator->set_split_channels(settings.mix_mode == MixMode::Separated);
    if (conversion.start(reader, job.song, settings) != 0 || conversion.check_plan(job.recording, settings) != 0)
        return failed(conversion.last_error());

    const int channels = emulator->get_output_count();
    OutputSet outputs(job.outputs, channels, messages);
    if (options.format == BatchOptions::Format::Wav &&
        outputs.check_wav_size(job.recording.record_samples, settings.sample_format) != 0)
        return failed(outputs.last_error());
    // Names the batch made: a link planted at one is replaced, not followed.
    outputs.set_links(std::vector<OutputTarget::Links>(job.outputs.size(), OutputTarget::Links::Replace));
    outputs.set_sync(options.sync);

    if (const ConversionError folder_error = folder_of(job).make())
        return failed(folder_error);

    const PlannedFile& file = plan.files()[job.file];
    const SongTags tags = SongTags::of(reader, job.song, native::name_of(native::path_of(file.path).stem()));
    int result = outputs.open(writer_maker(options, options.tags ? &tags : nullptr, messages, cancel),
                              settings.sample_format, settings.sample_freq, job.recording.record_samples);
    if (result == 0) {
        RenderedSamples progress(rendered, job.recording.skip_samples, outputs);
        // The fade goes before every writer; without one the sinks take the
        // renderer's blocks themselves, as tonecast's do.
        const std::vector<SampleSink*> writers = outputs.sinks();
        FadeSink fade(channels, job.recording.record_samples, job.fade_samples, writers);
        const std::vector<SampleSink*> sinks = job.fade_samples > 0 ? std::vector<SampleSink*>{&fade} : writers;
        result = conversion.render(job.recording, settings, sinks, progress, cancel);
    }
    if (result == 0 && interrupted())
        result = -1;
    result = outputs.commit(outputs.close_files(result));
    if (result == 0)
        return SongResult{SongStatus::Converted, {}};
    return interrupted() ? SongResult{SongStatus::Interrupted, {}} : failed(outputs);
}

// A song whose end is found while it renders: the outputs are opened for
// the plan without detection and take the length the ending settles; a
// loop found too late for what was written starts the song once more.
SongResult SongWorker::convert_to_its_end(const SongJob& job, const AyFileReader& reader, EndingSetup setup,
                                          std::atomic<int64_t>& rendered)
{
    for (int pass = 0;; ++pass) {
        bool again = false;
        SongResult result = render_to_its_end(job, reader, setup, rendered, again);
        if (!again || pass > 0)
            return result;
    }
}

SongResult SongWorker::render_to_its_end(const SongJob& job, const AyFileReader& reader, EndingSetup& setup,
                                         std::atomic<int64_t>& rendered, bool& again)
{
    const auto interrupted = [&]() { return cancel && cancel->load(); };
    ConversionSettings settings = options.settings;
    settings.song_index = job.song;
    MessageSink& messages = MessageSink::discarded();
    const auto emulator = std::make_unique<Emulator>();
    SongConversion conversion(*emulator, messages);
    conversion.prepare(settings);
    emulator->set_split_channels(settings.mix_mode == MixMode::Separated);
    if (conversion.start(reader, job.song, settings) != 0 || conversion.check_plan(job.recording, settings) != 0)
        return failed(conversion.last_error());

    const int channels = emulator->get_output_count();
    setup.channel_count = channels;
    SongEnding probe(setup, {});
    RecordingPlan recording = job.recording;
    recording.record_samples = probe.longest();
    OutputSet outputs(job.outputs, channels, messages);
    if (options.format == BatchOptions::Format::Wav &&
        outputs.check_wav_size(recording.record_samples, settings.sample_format) != 0)
        return failed(outputs.last_error());
    outputs.set_links(std::vector<OutputTarget::Links>(job.outputs.size(), OutputTarget::Links::Replace));
    outputs.set_sync(options.sync);
    if (const ConversionError folder_error = folder_of(job).make())
        return failed(folder_error);

    const PlannedFile& file = plan.files()[job.file];
    const SongTags tags = SongTags::of(reader, job.song, native::name_of(native::path_of(file.path).stem()));
    int result = outputs.open(writer_maker(options, options.tags ? &tags : nullptr, messages, cancel),
                              settings.sample_format, settings.sample_freq, probe.end());
    SongEnding ending(setup, outputs.sinks());
    if (result == 0) {
        RenderedSamples progress(rendered, recording.skip_samples, outputs);
        emulator->set_frame_observer(&ending);
        result = conversion.render(recording, settings, {&ending}, progress, cancel);
        emulator->set_frame_observer(nullptr);
    }
    if (result == 0 && ending.needs_second_pass()) {
        setup.known_loop = ending.loop();
        again = true;
        result = -1;
    }
    if (result == 0)
        result = ending.finish();
    const bool silent = result == 0 && ending.silent();
    if (result == 0 && (silent || interrupted()))
        result = -1;
    result = outputs.commit(outputs.close_files(result));
    if (result == 0) {
        SongResult done{SongStatus::Converted, {}};
        done.seconds = static_cast<double>(ending.end()) / settings.sample_freq;
        done.length_source = end_source_name(ending.source());
        return done;
    }
    if (interrupted())
        return SongResult{SongStatus::Interrupted, {}};
    if (silent)
        return failed(ConversionError{ErrorCode::Silent, "silent"});
    return failed(outputs);
}

}  // namespace tonecast

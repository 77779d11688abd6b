#include "batch/song_worker.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/existing_output.h"
#include "batch/opus_file_writer.h"
#include "batch/output_folder.h"
#include "batch/scale_sink.h"
#include "batch/song_ending_setup.h"
#include "batch/song_loudness.h"
#include "collection/flac_check.h"
#include "collection/gain_tags.h"
#include "collection/loudness_meter.h"
#include "collection/normalizer.h"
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

// Tag editors find room in the padding without rewriting the file.
constexpr uint32_t kFlacPadding = 8192;
constexpr double kFlacSeekSeconds = 10.0;

// The gain comments of output `index`, read once its song is measured.
std::function<GainTags::Comments()> track_gain(const SongLoudness* loudness, std::size_t index, bool r128)
{
    return [loudness, index, r128]() {
        const GainValues values = loudness->track(index);
        return r128 ? GainTags::r128(values) : GainTags::replaygain(values);
    };
}

// The tags of output `index` of a song: a separated mix's files name their channel.
SongTags output_tags(const SongTags& tags, std::size_t index, const std::vector<std::string>* channels)
{
    SongTags own = tags;
    if (channels && index < channels->size())
        own.title += " (channel " + (*channels)[index] + ")";
    return own;
}

// The writers of a song's outputs and, when it is measured, its meters.
std::vector<SampleSink*> writers_and_meters(const OutputSet& outputs, SongLoudness* loudness)
{
    std::vector<SampleSink*> sinks = outputs.sinks();
    if (loudness)
        for (SampleSink* meter : loudness->sinks())
            sinks.push_back(meter);
    return sinks;
}

// The names of a separated song's channels, one per file: A to C, the SAM's
// 0 to 5, or a TurboSound Spectrum's A1 to C2; none when the song is one file.
std::vector<std::string> channel_names(const SongJob& job)
{
    if (job.outputs.size() <= 1)
        return {};
    if (job.outputs.size() == 6 && job.machine == "sam")
        return {"0", "1", "2", "3", "4", "5"};
    if (job.outputs.size() == 6)
        return {"A1", "B1", "C1", "A2", "B2", "C2"};
    return {"A", "B", "C"};
}

// The writer of each file: WAV, with the INFO chunk when tags are given,
// FLAC with its Vorbis comments, or Opus; FLAC and Opus files get the track
// gain at close when the song is measured.
OutputSet::MakeWriter writer_maker(const BatchOptions& options, const SongTags* tags, MessageSink& messages,
                                   const std::atomic<bool>* cancel, const SongLoudness* loudness,
                                   const std::vector<std::string>* separated)
{
#ifdef TONECAST_HAVE_FLAC
    if (options.format == BatchOptions::Format::Flac)
        return [&options, tags, &messages, loudness, separated, index = std::size_t{0}]() mutable
               -> std::unique_ptr<FileWriter> {
            auto writer = std::make_unique<FlacWriter>();
            writer->set_message_sink(&messages);
            writer->set_encoding(options.flac_level, tags ? output_tags(*tags, index, separated).vorbis_comments()
                                                          : FlacWriter::Comments{});
            writer->set_layout(kFlacSeekSeconds, kFlacPadding);
            if (loudness)
                writer->set_closing_comments(track_gain(loudness, index, false));
            ++index;
            return writer;
        };
#endif
    if (options.format == BatchOptions::Format::Opus)
        return [&options, tags, &messages, loudness, separated, index = std::size_t{0}]() mutable
               -> std::unique_ptr<FileWriter> {
            auto writer = std::make_unique<OpusFileWriter>();
            writer->set_message_sink(&messages);
            writer->set_encoding(options.opus_bitrate, tags ? output_tags(*tags, index, separated).vorbis_comments()
                                                            : OpusFileWriter::Comments{});
            if (loudness)
                writer->set_closing_comments(track_gain(loudness, index, true));
            ++index;
            return writer;
        };
    return [tags, &messages, cancel, separated, index = std::size_t{0}]() mutable -> std::unique_ptr<FileWriter> {
        auto writer = std::make_unique<WavWritter>();
        writer->set_message_sink(&messages);
        writer->set_cancel_flag(cancel);
        if (tags)
            writer->set_trailer(output_tags(*tags, index, separated).info_chunk());
        ++index;
        return writer;
    };
}

// Why an output name cannot be written: a FIFO, a device, a folder or a
// socket stands there (or at a link's end). Looked at without opening it,
// so that nothing blocks; a regular file, a link to one or nothing is fine.
std::string special_output(const std::string& name)
{
    std::error_code error;
    const fs::path path = native::path_of(name);
    fs::file_status status = fs::symlink_status(path, error);
    if (!error && fs::is_symlink(status)) {
        status = fs::status(path, error);
        if (error)
            return {};  // a dangling link: the hardening of the target decides
    }
    if (error || !fs::exists(status) || fs::is_regular_file(status))
        return {};
    const char* what = fs::is_directory(status) ? "a folder"
                       : fs::is_fifo(status)     ? "a FIFO"
                       : fs::is_socket(status)   ? "a socket"
                       : fs::is_character_file(status) || fs::is_block_file(status) ? "a device"
                                                                                   : "not a regular file";
    return "the output " + name + " is " + what + ", not a regular file: left alone";
}

// Whether the outputs of this run carry measured gains.
bool measures_gain(const BatchOptions& options)
{
    return options.gain && options.tags && options.format != BatchOptions::Format::Wav && LoudnessMeter::available();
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
    if (options.format == BatchOptions::Format::Flac)
        return flac_outputs_complete(job, frames);
    // An Opus file cannot show that it is whole without decoding it: converted again.
    if (options.format == BatchOptions::Format::Opus)
        return false;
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

bool SongWorker::flac_outputs_complete(const SongJob& job, int64_t frames) const
{
    const int channels = Emulator::get_channel_count(options.settings.mix_mode);
    const int per_file = job.outputs.size() > 1 ? 1 : channels;
    const int bits = options.settings.sample_format == SampleFormat::Int24 ? 24 : 16;
    const auto rate = static_cast<uint32_t>(std::lround(options.settings.sample_freq));
    for (const std::string& name : job.outputs) {
        // Decoded whole: a file cut short or damaged anywhere is converted again.
        const FlacCheck::Result check = FlacCheck::check(name);
        if (!check.complete || check.channel_count != per_file || check.bits_per_sample != bits ||
            check.sample_rate != rate || (frames >= 0 && check.total_frames != static_cast<uint64_t>(frames)))
            return false;
    }
    return true;
}

std::string SongWorker::refused_output(const SongJob& job) const
{
    for (const std::string& name : job.outputs) {
        const std::string why = special_output(name);
        if (!why.empty())
            return why;
    }
    return {};
}

int SongWorker::normalization(const SongJob& job, const AyFileReader& reader, const ConversionSettings& settings,
                              double& factor) const
{
    // A first rendering, into a meter alone, with the fade the outputs get.
    const auto emulator = std::make_unique<Emulator>();
    SongConversion conversion(*emulator, MessageSink::discarded());
    conversion.prepare(settings);
    if (conversion.start(reader, job.song, settings) != 0 || conversion.check_plan(job.recording, settings) != 0)
        return -1;
    const int channels = Emulator::get_channel_count(settings.mix_mode);
    LoudnessMeter meter;
    if (meter.configure(channels, 0, settings.sample_freq) != 0)
        return -1;
    FadeSink fade(channels, job.recording.record_samples, job.fade_samples, {&meter});
    const std::vector<SampleSink*> sinks = job.fade_samples > 0 ? std::vector<SampleSink*>{&fade}
                                                                : std::vector<SampleSink*>{&meter};
    std::atomic<int64_t> unused{0};
    ProgressListener progress;
    if (conversion.render(job.recording, settings, sinks, progress, cancel) != 0)
        return -1;
    const std::optional<double> loudness = meter.integrated_loudness();
    factor = loudness ? Normalizer::gain(*loudness, meter.peak(), options.normalize_lufs).factor() : 1.0;
    return 0;
}

std::shared_ptr<SongLoudness> SongWorker::gain_meters(const SongJob& job, int channels) const
{
    if (!measures_gain(options))
        return nullptr;
    auto loudness = std::make_shared<SongLoudness>();
    const int per_file = job.outputs.size() > 1 ? 1 : channels;
    // Below 8 kHz nothing can be measured: the song goes without gains.
    if (!loudness->configure(job.outputs.size(), per_file, options.settings.sample_freq))
        return nullptr;
    return loudness;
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
    const std::string refused = refused_output(job);
    if (!refused.empty())
        return failed(ConversionError{ErrorCode::CannotOpenOutput, refused});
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

// A fresh machine for each song, as tonecast has: nothing of the song
// before can reach this one's bytes, and its few hundred KB cost nothing
// beside the rendering.
bool SongWorker::start(const SongJob& job, const AyFileReader& reader, StartedSong& song, SongResult& failure) const
{
    song.settings = options.settings;
    song.settings.song_index = job.song;
    song.emulator = std::make_unique<Emulator>();
    // The lines go nowhere: the batch reports the failures' values.
    song.conversion = std::make_unique<SongConversion>(*song.emulator, MessageSink::discarded());
    song.conversion->prepare(song.settings);
    // Separated: a file per chip channel, six of them on a SAM or a TurboSound Spectrum.
    song.emulator->set_split_channels(song.settings.mix_mode == MixMode::Separated);
    if (song.conversion->start(reader, job.song, song.settings) != 0 ||
        song.conversion->check_plan(job.recording, song.settings) != 0) {
        failure = failed(song.conversion->last_error());
        return false;
    }
    song.channels = song.emulator->get_output_count();
    return true;
}

// What comes before the outputs open: the WAV limit for the longest the
// song can be, the names made safe, the folder, the normalising gain.
bool SongWorker::prepare_outputs(const SongJob& job, const AyFileReader& reader, const StartedSong& song,
                                 int64_t longest, OutputSet& outputs, double& scale, SongResult& failure) const
{
    if (options.format == BatchOptions::Format::Wav && outputs.check_wav_size(longest, song.settings.sample_format) != 0) {
        failure = failed(outputs.last_error());
        return false;
    }
    // Names the batch made: a link planted at one is replaced, not followed.
    outputs.set_links(std::vector<OutputTarget::Links>(job.outputs.size(), OutputTarget::Links::Replace));
    outputs.set_sync(options.sync);
    if (const ConversionError folder_error = folder_of(job).make()) {
        failure = failed(folder_error);
        return false;
    }
    scale = 1.0;
    if (options.normalize && normalization(job, reader, song.settings, scale) != 0 && cancel && cancel->load()) {
        failure = SongResult{SongStatus::Interrupted, {}};
        return false;
    }
    return true;
}

// Opens every output for the frames it states first, with its tags and
// gain meters: 0, or -1 after the set's failure.
int SongWorker::open_outputs(const SongJob& job, const AyFileReader& reader, const StartedSong& song, int64_t frames,
                             OutputSet& outputs, std::shared_ptr<SongLoudness>& loudness) const
{
    const PlannedFile& file = plan.files()[job.file];
    const SongTags tags = SongTags::of(reader, job.song, native::name_of(native::path_of(file.path).stem()));
    loudness = gain_meters(job, song.channels);
    const std::vector<std::string> channels_named = channel_names(job);
    return outputs.open(writer_maker(options, options.tags ? &tags : nullptr, MessageSink::discarded(), cancel,
                                     loudness.get(), channels_named.empty() ? nullptr : &channels_named),
                        song.settings.sample_format, song.settings.sample_freq, frames);
}

SongResult SongWorker::render(const SongJob& job, const AyFileReader& reader, std::atomic<int64_t>& rendered)
{
    const auto interrupted = [&]() { return cancel && cancel->load(); };
    StartedSong song;
    SongResult failure;
    if (!start(job, reader, song, failure))
        return failure;
    OutputSet outputs(job.outputs, song.channels, MessageSink::discarded());
    double scale = 1.0;
    if (!prepare_outputs(job, reader, song, job.recording.record_samples, outputs, scale, failure))
        return failure;
    std::shared_ptr<SongLoudness> loudness;
    int result = open_outputs(job, reader, song, job.recording.record_samples, outputs, loudness);
    if (result == 0) {
        RenderedSamples progress(rendered, job.recording.skip_samples, outputs);
        // The gain, then the fade, go before every writer and meter; without
        // them the sinks take the renderer's blocks themselves, as tonecast's do.
        const std::vector<SampleSink*> writers = writers_and_meters(outputs, loudness.get());
        FadeSink fade(song.channels, job.recording.record_samples, job.fade_samples, writers);
        std::vector<SampleSink*> sinks = job.fade_samples > 0 ? std::vector<SampleSink*>{&fade} : writers;
        ScaleSink scaled(song.channels, scale, sinks);
        if (scale != 1.0)
            sinks = {&scaled};
        result = song.conversion->render(job.recording, song.settings, sinks, progress, cancel);
    }
    if (result == 0 && interrupted())
        result = -1;
    result = outputs.commit(outputs.close_files(result));
    if (result == 0)
        return SongResult{SongStatus::Converted, {}, loudness};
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
    StartedSong song;
    SongResult failure;
    if (!start(job, reader, song, failure))
        return failure;
    setup.channel_count = song.channels;
    SongEnding ending(setup);
    RecordingPlan recording = job.recording;
    recording.record_samples = ending.longest();
    OutputSet outputs(job.outputs, song.channels, MessageSink::discarded());
    double scale = 1.0;
    if (!prepare_outputs(job, reader, song, recording.record_samples, outputs, scale, failure))
        return failure;
    std::shared_ptr<SongLoudness> loudness;
    int result = open_outputs(job, reader, song, ending.end(), outputs, loudness);
    // The ending decides on the song's own levels; the gain and the meters follow it.
    const std::vector<SampleSink*> writers = writers_and_meters(outputs, loudness.get());
    ScaleSink scaled(song.channels, scale, writers);
    ending.set_targets(scale != 1.0 ? std::vector<SampleSink*>{&scaled} : writers);
    if (result == 0) {
        RenderedSamples progress(rendered, recording.skip_samples, outputs);
        song.emulator->set_frame_observer(&ending);
        result = song.conversion->render(recording, song.settings, {&ending}, progress, cancel);
        song.emulator->set_frame_observer(nullptr);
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
        SongResult done{SongStatus::Converted, {}, loudness};
        done.seconds = static_cast<double>(ending.end()) / song.settings.sample_freq;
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

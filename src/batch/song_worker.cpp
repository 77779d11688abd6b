#include "batch/song_worker.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/existing_output.h"
#include "batch/opus_file_writer.h"
#include "batch/scale_sink.h"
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
SongTags output_tags(const SongTags& tags, std::size_t index, bool separated)
{
    SongTags own = tags;
    if (separated)
        own.title += std::string(" (channel ") + static_cast<char>('A' + index) + ")";
    return own;
}

// The writer of each file: WAV, with the INFO chunk when tags are given,
// FLAC with its Vorbis comments, or Opus; FLAC and Opus files get the track
// gain at close when the song is measured.
OutputSet::MakeWriter writer_maker(const BatchOptions& options, const SongTags* tags, MessageSink& messages,
                                   const std::atomic<bool>* cancel, const SongLoudness* loudness, bool separated)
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
    return SongResult{SongStatus::Failed, error, nullptr};
}

}  // namespace

SongWorker::SongWorker(const BatchPlan& batch, const BatchOptions& batch_options, const std::atomic<bool>* stop)
    : plan(batch), options(batch_options), cancel(stop)
{
}

bool SongWorker::outputs_complete(const SongJob& job) const
{
    if (options.format == BatchOptions::Format::Flac)
        return flac_outputs_complete(job);
    // An Opus file cannot show that it is whole without decoding it: converted again.
    if (options.format == BatchOptions::Format::Opus)
        return false;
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

bool SongWorker::flac_outputs_complete(const SongJob& job) const
{
    const int channels = Emulator::get_channel_count(options.settings.mix_mode);
    const int per_file = job.outputs.size() > 1 ? 1 : channels;
    const int bits = options.settings.sample_format == SampleFormat::Int24 ? 24 : 16;
    const auto rate = static_cast<uint32_t>(std::lround(options.settings.sample_freq));
    for (const std::string& name : job.outputs) {
        // Decoded whole: a file cut short or damaged anywhere is converted again.
        const FlacCheck::Result check = FlacCheck::check(name);
        if (!check.complete || check.channel_count != per_file || check.bits_per_sample != bits ||
            check.sample_rate != rate || check.total_frames != static_cast<uint64_t>(job.recording.record_samples))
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

int SongWorker::normalization(const SongJob& job, const ConversionSettings& settings, double& factor) const
{
    // A first rendering, into a meter alone, with the fade the outputs get.
    const AyFileReader& reader = *plan.files()[job.file].reader;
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
    RenderedSamples progress(unused, 0);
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
    const auto interrupted = [&]() { return cancel && cancel->load(); };
    if (interrupted())
        return SongResult{SongStatus::Interrupted, {}, nullptr};
    const std::string refused = refused_output(job);
    if (!refused.empty())
        return failed(ConversionError{ErrorCode::CannotOpenOutput, refused});
    if (options.skip_existing && outputs_complete(job))
        return SongResult{SongStatus::Skipped, {}, nullptr};

    const AyFileReader& reader = *plan.files()[job.file].reader;
    ConversionSettings settings = options.settings;
    settings.song_index = job.song;
    double scale = 1.0;
    if (options.normalize && normalization(job, settings, scale) != 0 && interrupted())
        return SongResult{SongStatus::Interrupted, {}, nullptr};
    // The lines go nowhere: the batch reports the failures' values.
    MessageSink& messages = MessageSink::discarded();
    // A fresh machine for each song, as tonecast has: nothing of the song
    // before can reach this one's bytes, and its few hundred KB cost
    // nothing beside the rendering.
    const auto emulator = std::make_unique<Emulator>();
    SongConversion conversion(*emulator, messages);
    conversion.prepare(settings);
    if (conversion.start(reader, job.song, settings) != 0 || conversion.check_plan(job.recording, settings) != 0)
        return failed(conversion.last_error());

    const int channels = Emulator::get_channel_count(settings.mix_mode);
    OutputSet outputs(job.outputs, channels, messages);
    if (options.format == BatchOptions::Format::Wav &&
        outputs.check_wav_size(job.recording.record_samples, settings.sample_format) != 0)
        return failed(outputs.last_error());

    const fs::path folder = native::path_of(job.outputs.front()).parent_path();
    std::error_code error;
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            return failed(ConversionError{ErrorCode::CannotCreateFolder,
                                          "cannot create folder " + native::name_of(folder) + ": " + error.message()});
    }

    const PlannedFile& file = plan.files()[job.file];
    const SongTags tags = SongTags::of(reader, job.song, native::name_of(native::path_of(file.path).stem()));
    const std::shared_ptr<SongLoudness> loudness = gain_meters(job, channels);
    int result = outputs.open(writer_maker(options, options.tags ? &tags : nullptr, messages, cancel, loudness.get(),
                                           job.outputs.size() > 1),
                              settings.sample_format, settings.sample_freq, job.recording.record_samples);
    if (result == 0) {
        RenderedSamples progress(rendered, job.recording.skip_samples);
        // The gain, then the fade, go before every writer and meter; without
        // them the sinks take the renderer's blocks themselves, as tonecast's do.
        std::vector<SampleSink*> writers = outputs.sinks();
        if (loudness)
            for (SampleSink* meter : loudness->sinks())
                writers.push_back(meter);
        FadeSink fade(channels, job.recording.record_samples, job.fade_samples, writers);
        std::vector<SampleSink*> sinks = job.fade_samples > 0 ? std::vector<SampleSink*>{&fade} : writers;
        ScaleSink scaled(channels, scale, sinks);
        if (scale != 1.0)
            sinks = {&scaled};
        result = conversion.render(job.recording, settings, sinks, progress, cancel);
    }
    if (result == 0 && interrupted())
        result = -1;
    result = outputs.commit(outputs.close_files(result));
    if (result == 0)
        return SongResult{SongStatus::Converted, {}, loudness};
    return interrupted() ? SongResult{SongStatus::Interrupted, {}, nullptr} : failed(outputs.last_error());
}

}  // namespace tonecast

/*
 * Runs a conversion from the loaded file to the closed sinks. Opening a file fills the reader and
 * a FileInfo; planning, finding the machine and rendering then work from that reader and answer
 * NoFile until a first open succeeds. A render checks its plan, starts the song on the shared
 * emulator, opens the sinks, feeds them through an adapter, and at the end closes or abandons
 * them. Opens and renders clear the shared captured messages first, so a failure does not repeat
 * reports of an earlier call.
 */
#include "tonecast/converter.hpp"

#include "api/captured_text.h"
#include "api/settings_check.h"
#include "api/sink_adapter.h"
#include "ayfile/ay_file_reader.h"
#include "convert/song_conversion.h"
#include "convert/song_machine.h"
#include "convert/song_renderer.h"
#include "machine/emulator.h"

namespace tonecast {

// The member order matters: conversion is constructed from emulator and messages, so both must be
// declared before it. The reader keeps the address of messages, which survives a move of the
// Converter because only the pointer to this heap object moves.
struct Converter::Impl {
    Impl() : conversion(emulator, messages) { reader.set_message_sink(&messages); }

    Status load_failure() const
    {
        // InvalidInput means the content was refused; any other reader error counts as a file that
        // could not be opened or read.
        return messages.failure(reader.last_error().code == ErrorCode::InvalidInput ? StatusCode::InvalidFile
                                                                                     : StatusCode::CannotOpenFile);
    }
    Status opened();
    Status start(const ConversionSettings& settings, int& song);
    static Status open_sinks(const std::vector<Sink*>& sinks, const StreamInfo& info);
    static void abandon_sinks(const std::vector<Sink*>& sinks);
    static Status close_sinks(const std::vector<Sink*>& sinks);

    CapturedText messages;
    AyFileReader reader;
    Emulator emulator;
    SongConversion conversion;
    FileInfo info;
    bool has_file = false;
};

Status Converter::Impl::opened()
{
    has_file = true;
    // Starts from an empty FileInfo, or the songs would be appended to those of the file opened
    // before.
    info = FileInfo();
    info.author = reader.get_author();
    info.misc = reader.get_misc();
    info.main_song = reader.get_main_song();
    for (int song = 0; song < reader.get_song_count(); ++song) {
        SongEntry entry;
        entry.title = reader.get_song_name(song);
        entry.author = info.author;
        entry.length_frames = reader.get_song_length(song);
        entry.fade_frames = reader.get_fade_length(song);
        info.songs.push_back(std::move(entry));
    }
    return {};
}

Status Converter::Impl::start(const ConversionSettings& settings, int& song)
{
    conversion.prepare(settings);
    // Splitting needs the separated mix as well; with stereo or mono the flag has no effect. The
    // choice is made anew for each render because the emulator is reused.
    emulator.set_split_channels(settings.split_channels && settings.mix_mode == MixMode::Separated);
    song = conversion.choose_song(reader, settings);
    if (song < 0)
        return messages.failure(StatusCode::SongOutOfRange);
    if (conversion.start(reader, song, settings) != 0)
        return messages.failure(StatusCode::CannotStart);
    return {};
}

Status Converter::Impl::open_sinks(const std::vector<Sink*>& sinks, const StreamInfo& info)
{
    for (std::size_t i = 0; i < sinks.size(); ++i) {
        Status status = sinks[i]->open(info);
        if (!status) {
            // Only the sinks before the failing one are open. If the sink at index 2 fails, 0 and
            // 1 are abandoned; the failing sink gets no abandon() and must clean up in its own
            // open().
            abandon_sinks(std::vector<Sink*>(sinks.begin(), sinks.begin() + static_cast<std::ptrdiff_t>(i)));
            return status;
        }
    }
    return {};
}

void Converter::Impl::abandon_sinks(const std::vector<Sink*>& sinks)
{
    for (Sink* sink : sinks)
        sink->abandon();
}

// Every sink is closed even after one fails; the first failure is the status.
Status Converter::Impl::close_sinks(const std::vector<Sink*>& sinks)
{
    Status result;
    for (Sink* sink : sinks) {
        Status status = sink->close();
        if (result && !status)
            result = status;
    }
    return result;
}

Converter::Converter() : impl_(new Impl) {}

Converter::~Converter() = default;
// A moved-from Converter has no Impl left, so it may only be assigned to or destroyed.
Converter::Converter(Converter&&) noexcept = default;
Converter& Converter::operator=(Converter&&) noexcept = default;

Status Converter::open_file(const std::string& path)
{
    impl_->messages.clear();
    if (impl_->reader.load_file(path.c_str()) != 0)
        return impl_->load_failure();
    return impl_->opened();
}

Status Converter::open_memory(const uint8_t* data, std::size_t size)
{
    impl_->messages.clear();
    if (!data && size > 0)
        return Status(StatusCode::InvalidArgument, "no data");
    // Empty input may come with a null pointer; the reader then gets a real address with size 0.
    static const uint8_t nothing = 0;
    if (impl_->reader.load_memory(data ? data : &nothing, size) != 0)
        return impl_->load_failure();
    return impl_->opened();
}

const FileInfo& Converter::file() const
{
    return impl_->info;
}

Status Converter::plan(const ConversionSettings& settings, RenderPlan& result) const
{
    if (!impl_->has_file)
        return Status(StatusCode::NoFile, status_text(StatusCode::NoFile));
    Status status = check_settings(settings);
    if (!status)
        return status;
    // A negative index means the file's main song. That number comes from the file and can be
    // wrong too, so it goes through the same range test. The message counts from 1: with 5 songs
    // the last index is 4, and the text says [1 ; 5].
    const int song = settings.song_index < 0 ? impl_->reader.get_main_song() : settings.song_index;
    if (song < 0 || song >= impl_->reader.get_song_count())
        return Status(StatusCode::SongOutOfRange,
                      "song index out of range [1 ; " + std::to_string(impl_->reader.get_song_count()) + "].");
    const RecordingPlan plan = SongConversion::plan(impl_->reader, song, settings);
    // Applies only when the length is taken from the file and the file states one. The result is
    // filled in after this last check, so a failure leaves it untouched.
    if (settings.duration_from_file && plan.song_length > 0 && plan.recording_duration <= 0.0)
        return Status(StatusCode::SkipPastEnd, "skip time is too long, out of the song.");
    result.song = song;
    result.song_seconds = plan.song_duration;
    result.skip_seconds = plan.skip_time;
    result.record_seconds = plan.recording_duration;
    result.skip_frames = plan.skip_samples;
    result.record_frames = plan.record_samples;
    result.channel_count = channel_count(settings.mix_mode);
    return {};
}

Status Converter::machine(const ConversionSettings& settings, std::string& word) const
{
    RenderPlan planned;
    Status status = plan(settings, planned);
    if (!status)
        return status;
    ConversionSettings song = settings;
    // Replaces a -1 by the index that plan() settled on, so the settings and the song argument
    // name the same song.
    song.song_index = planned.song;
    word = SongMachine::of(impl_->reader, planned.song, song).word;
    if (word.empty())
        return Status(StatusCode::CannotStart, "cannot start emulation correctly.");
    return {};
}

Status Converter::render(const ConversionSettings& settings, const std::vector<Sink*>& sinks,
                         ProgressListener* progress, const std::atomic<bool>* cancel)
{
    // Planning first means that bad settings, a missing song or too long a skip fail before the
    // emulator or a sink is touched.
    RenderPlan planned;
    Status status = plan(settings, planned);
    if (!status)
        return status;
    impl_->messages.clear();
    int song = 0;
    status = impl_->start(settings, song);
    if (!status)
        return status;

    StreamInfo info;
    // Read after the start, since the emulator has its split setting and its song only then;
    // planned.channel_count knows the mix mode alone. The sinks are opened later still, so a song
    // that cannot start opens none.
    info.channel_count = impl_->emulator.get_output_count();
    info.sample_rate = settings.sample_freq;
    info.sample_format = settings.sample_format;
    info.frame_count = planned.record_frames;
    status = Impl::open_sinks(sinks, info);
    if (!status)
        return status;

    SinkAdapter adapter(sinks, info.channel_count, SongRenderer::default_block_length);
    // Stands in when the caller gave no listener, because the conversion takes one by reference.
    ProgressListener quiet;
    const RecordingPlan recording = SongConversion::plan(impl_->reader, song, settings);
    if (impl_->conversion.render(recording, settings, {&adapter}, progress ? *progress : quiet, cancel) != 0) {
        // The sinks are abandoned whatever the cause. Then the cause is chosen in order: a set
        // cancel flag comes first, next a failure held by the adapter, and otherwise the captured
        // messages are returned as WriteFailed.
        Impl::abandon_sinks(sinks);
        if (cancel && cancel->load())
            return Status(StatusCode::Cancelled, "interrupted.");
        return adapter.status() ? impl_->messages.failure(StatusCode::WriteFailed) : adapter.status();
    }
    // Closing can still fail, so the render succeeds only if every sink closes well.
    return Impl::close_sinks(sinks);
}

}  // namespace tonecast

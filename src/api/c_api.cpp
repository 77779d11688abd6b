// The C API: each function checks its handles, calls the C++ API and turns
// its Status into a code, keeping the message for tonecast_last_message.
#include "tonecast/tonecast.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tonecast/tonecast.hpp"

// The object behind the opaque C handle. It owns the strings whose c_str() pointers go out to C
// callers, so message and machine live here and not in the functions that fill them. Only cancel
// is atomic: it is the one field another thread may set while a render runs; the others have no
// protection and belong to the thread using the converter.
struct tonecast_converter {
    tonecast::Converter converter;
    std::string message;
    std::string machine;
    std::atomic<bool> cancel{false};
    tonecast_progress_callback progress = nullptr;
    void* progress_data = nullptr;
};

// Wrapping the C++ settings in a struct lets C code hold them by pointer alone. A new object
// starts with the defaults of ConversionSettings.
struct tonecast_settings {
    tonecast::ConversionSettings settings;
};

namespace {

using tonecast::Status;
using tonecast::StatusCode;

// Every reported call replaces the message, and a success empties it, so text from an older
// failure never lingers. The cast relies on StatusCode and the TONECAST_E_* constants having the
// same numbers; change them together.
int report(tonecast_converter* converter, const Status& status)
{
    converter->message = status.ok() ? std::string() : status.message();
    return static_cast<int>(status.code());
}

// Needs a converter that is not null, since the message is stored in it. That is why callers test
// the converter first and return the bare code when it is missing.
int invalid(tonecast_converter* converter, const char* what)
{
    return report(converter, Status(StatusCode::InvalidArgument, what));
}

// The bounds check shared by the per-song getters. With 3 songs, 0 to 2 give an entry and 3 gives
// null; before a file is opened the list is empty, so every index gives null. The pointer leads
// into the converter's file info and is good only until another file is opened.
const tonecast::SongEntry* song_at(const tonecast_converter* converter, int song)
{
    if (!converter || song < 0)
        return nullptr;
    const auto& songs = converter->converter.file().songs;
    return static_cast<std::size_t>(song) < songs.size() ? &songs[static_cast<std::size_t>(song)] : nullptr;
}

// Hands the recorded part's progress to the C callback.
class ProgressBridge final : public tonecast::ProgressListener {
public:
    explicit ProgressBridge(const tonecast_converter& owner) : converter(owner) {}
    void phase_started(Phase phase, int64_t total_samples) override
    {
        // block_done is told only the samples done, so the total is remembered here. Totals of
        // other phases are ignored, or they would replace the recording's.
        if (phase == Phase::Recording)
            total = total_samples;
    }
    void block_done(Phase phase, int64_t done_samples) override
    {
        // The callback is looked up at each block and may be null. Blocks outside the recording
        // phase are not passed on, so the C caller's count covers recorded samples alone.
        if (phase == Phase::Recording && converter.progress)
            converter.progress(done_samples, total, converter.progress_data);
    }

private:
    const tonecast_converter& converter;
    int64_t total = 0;
};

// Hands each block to the C callback.
class CallbackSink final : public tonecast::Sink {
public:
    CallbackSink(tonecast_block_callback function, void* data) : callback(function), user_data(data) {}
    Status open(const tonecast::StreamInfo& info) override
    {
        // write() gets no channel count, so it is kept from here. It is the emulator's real output
        // count, which can be larger than the mix mode suggests when channels are split.
        channels = info.channel_count;
        return {};
    }
    Status write(const float* const* samples, int frame_count) override
    {
        if (callback(samples, channels, frame_count, user_data) != 0)
            return Status(StatusCode::WriteFailed, "stopped by the block callback.");
        return {};
    }
    Status close() override { return {}; }

private:
    tonecast_block_callback callback;
    void* user_data;
    int channels = 0;
};

// The common end of the three render functions. Both handles are dereferenced without a test, so
// callers must have checked them. The sink and the bridge can live on the stack because the render
// finishes with them before it returns.
int render(tonecast_converter* converter, const tonecast_settings* settings, tonecast::Sink& sink)
{
    // Without this, a cancel left over from an earlier render would stop the new one too. A
    // request made before this point is therefore dropped.
    converter->cancel = false;
    ProgressBridge progress(*converter);
    return report(converter, converter->converter.render(settings->settings, {&sink}, &progress, &converter->cancel));
}

// Each setter passes its range test as valid, which is worked out before the handle is checked and
// so must not touch settings. The lambda runs only when both tests pass, so a refused value leaves
// the old one in place. There is no converter here, hence a code but no message.
template <typename Setter>
int set(tonecast_settings* settings, bool valid, Setter setter)
{
    if (!settings || !valid)
        return TONECAST_E_INVALID_ARGUMENT;
    setter(settings->settings);
    return TONECAST_OK;
}

// Both ends are included. A NaN fails both comparisons and is refused.
bool within(double value, double low, double high)
{
    return value >= low && value <= high;
}

}  // namespace

extern "C" {

const char* tonecast_version(void)
{
    return tonecast::version();
}

const char* tonecast_status_text(int status)
{
    // This code exists only in the C API and lies past the last StatusCode, so it must be answered
    // before the range test below, which would call it unknown.
    if (status == TONECAST_E_NO_MEMORY)
        return "out of memory";
    if (status < 0 || status > TONECAST_E_NO_FILE)
        return "unknown error";
    return tonecast::status_text(static_cast<StatusCode>(status));
}

tonecast_converter* tonecast_new(void)
{
    return new (std::nothrow) tonecast_converter();
}

void tonecast_free(tonecast_converter* converter)
{
    // Deleting a null pointer does nothing, so NULL is accepted.
    delete converter;
}

const char* tonecast_last_message(const tonecast_converter* converter)
{
    return converter ? converter->message.c_str() : "";
}

int tonecast_open_file(tonecast_converter* converter, const char* path)
{
    if (!converter)
        return TONECAST_E_INVALID_ARGUMENT;
    if (!path)
        return invalid(converter, "no file name.");
    return report(converter, converter->converter.open_file(path));
}

int tonecast_open_memory(tonecast_converter* converter, const unsigned char* data, size_t size)
{
    if (!converter)
        return TONECAST_E_INVALID_ARGUMENT;
    // The data pointer is not tested here: Converter::open_memory refuses null with a size above
    // 0, and its message is kept like any other.
    return report(converter, converter->converter.open_memory(data, size));
}

const char* tonecast_author(const tonecast_converter* converter)
{
    // The pointer leads into the converter's FileInfo, which the next successful open replaces.
    return converter ? converter->converter.file().author.c_str() : "";
}

const char* tonecast_misc(const tonecast_converter* converter)
{
    return converter ? converter->converter.file().misc.c_str() : "";
}

int tonecast_song_count(const tonecast_converter* converter)
{
    return converter ? static_cast<int>(converter->converter.file().songs.size()) : 0;
}

int tonecast_main_song(const tonecast_converter* converter)
{
    return converter ? converter->converter.file().main_song : 0;
}

const char* tonecast_song_title(const tonecast_converter* converter, int song)
{
    const tonecast::SongEntry* entry = song_at(converter, song);
    return entry ? entry->title.c_str() : "";
}

int tonecast_song_length(const tonecast_converter* converter, int song)
{
    const tonecast::SongEntry* entry = song_at(converter, song);
    return entry ? entry->length_frames : 0;
}

int tonecast_song_fade(const tonecast_converter* converter, int song)
{
    const tonecast::SongEntry* entry = song_at(converter, song);
    return entry ? entry->fade_frames : 0;
}

tonecast_settings* tonecast_settings_new(void)
{
    return new (std::nothrow) tonecast_settings();
}

void tonecast_settings_free(tonecast_settings* settings)
{
    delete settings;
}

int tonecast_settings_set_song(tonecast_settings* settings, int song)
{
    // Only the lower end can be checked, because settings know nothing of the opened file. An
    // index past the last song is caught by Converter::plan.
    return set(settings, song >= -1, [=](tonecast::ConversionSettings& s) { s.song_index = song; });
}

int tonecast_settings_set_mix(tonecast_settings* settings, int mix)
{
    // The range test is what makes the cast valid, and the cast needs MixMode to number its values
    // as TONECAST_MIX_* does. The format, machine and speaker setters depend on their enums in the
    // same way.
    return set(settings, mix >= TONECAST_MIX_MONO && mix <= TONECAST_MIX_SEPARATED,
               [=](tonecast::ConversionSettings& s) { s.mix_mode = static_cast<tonecast::MixMode>(mix); });
}

int tonecast_settings_set_channels(tonecast_settings* settings, int mask)
{
    // Three bits, one per chip channel: 5 (binary 101) selects A and C. A mask of 0 is accepted.
    return set(settings, mask >= 0 && mask <= 7, [=](tonecast::ConversionSettings& s) { s.channel_mask = mask; });
}

int tonecast_settings_set_format(tonecast_settings* settings, int format)
{
    return set(settings, format >= TONECAST_FORMAT_INT8 && format <= TONECAST_FORMAT_FLOAT32,
               [=](tonecast::ConversionSettings& s) { s.sample_format = static_cast<tonecast::SampleFormat>(format); });
}

int tonecast_settings_set_sample_rate(tonecast_settings* settings, double hz)
{
    using S = tonecast::ConversionSettings;
    // The limits are ConversionSettings' own constants, so changing them there changes what the C
    // API accepts.
    return set(settings, within(hz, S::min_sample_freq, S::max_sample_freq),
               [=](S& s) { s.sample_freq = hz; });
}

int tonecast_settings_set_interrupt_rate(tonecast_settings* settings, double hz)
{
    using S = tonecast::ConversionSettings;
    return set(settings, within(hz, S::min_interrupt_freq, S::max_interrupt_freq),
               [=](S& s) { s.interrupt_freq = hz; });
}

int tonecast_settings_set_duration(tonecast_settings* settings, double seconds)
{
    using S = tonecast::ConversionSettings;
    // A negative value is a request for the song's own length, not an error. NaN is not below 0,
    // so it goes on to the range test and is refused there.
    if (seconds < 0.0)
        return set(settings, true, [](S& s) {
            s.duration_from_file = true;
            // Restores the default, so that after setting 30 and then -1 the 30 does not stay
            // behind in the settings.
            s.duration = S().duration;
        });
    return set(settings, within(seconds, S::min_duration, S::max_duration), [=](S& s) {
        s.duration_from_file = false;
        s.duration = seconds;
    });
}

int tonecast_settings_set_skip(tonecast_settings* settings, double seconds)
{
    using S = tonecast::ConversionSettings;
    return set(settings, within(seconds, S::min_skip_time, S::max_skip_time), [=](S& s) { s.skip_time = seconds; });
}

int tonecast_settings_set_machine(tonecast_settings* settings, int machine)
{
    return set(settings, machine >= TONECAST_MACHINE_AUTO && machine <= TONECAST_MACHINE_SAM,
               [=](tonecast::ConversionSettings& s) { s.machine_type = static_cast<tonecast::MachineType>(machine); });
}

int tonecast_settings_set_speaker(tonecast_settings* settings, int speaker)
{
    return set(settings, speaker >= TONECAST_SPEAKER_OFF && speaker <= TONECAST_SPEAKER_3,
               [=](tonecast::ConversionSettings& s) { s.speaker_mode = static_cast<tonecast::SpeakerMode>(speaker); });
}

int tonecast_settings_set_split_channels(tonecast_settings* settings, int split)
{
    // The flag is stored whatever the mix is, but Converter takes it into account only with the
    // separated mix.
    return set(settings, split == 0 || split == 1,
               [=](tonecast::ConversionSettings& s) { s.split_channels = split != 0; });
}

int tonecast_channel_count(const tonecast_settings* settings)
{
    return settings ? tonecast::channel_count(settings->settings.mix_mode) : 0;
}

int tonecast_plan(tonecast_converter* converter, const tonecast_settings* settings, long long* record_frames,
                  double* record_seconds)
{
    if (!converter)
        return TONECAST_E_INVALID_ARGUMENT;
    if (!settings)
        return invalid(converter, "no settings.");
    tonecast::RenderPlan plan;
    const int status = report(converter, converter->converter.plan(settings->settings, plan));
    // Either output pointer may be null. Both are written only on success, so a failure leaves the
    // caller's variables as they were.
    if (status == TONECAST_OK && record_frames)
        *record_frames = plan.record_frames;
    if (status == TONECAST_OK && record_seconds)
        *record_seconds = plan.record_seconds;
    return status;
}

const char* tonecast_machine(tonecast_converter* converter, const tonecast_settings* settings)
{
    if (!converter)
        return nullptr;
    if (!settings) {
        invalid(converter, "no settings.");
        return nullptr;
    }
    // The word goes into the converter's own string so that the returned pointer outlives this
    // call.
    const int status = report(converter, converter->converter.machine(settings->settings, converter->machine));
    return status == TONECAST_OK ? converter->machine.c_str() : nullptr;
}

void tonecast_set_progress(tonecast_converter* converter, tonecast_progress_callback callback, void* user_data)
{
    if (!converter)
        return;
    // Two plain fields written one after the other: set them between renders, not from another
    // thread during one.
    converter->progress = callback;
    converter->progress_data = user_data;
}

void tonecast_cancel(tonecast_converter* converter)
{
    // Only raises the atomic flag, whose address the render received; it does not wait for the
    // render to end.
    if (converter)
        converter->cancel = true;
}

int tonecast_render_wav(tonecast_converter* converter, const tonecast_settings* settings, const char* path)
{
    if (!converter)
        return TONECAST_E_INVALID_ARGUMENT;
    if (!settings || !path)
        return invalid(converter, "no settings or no file name.");
    // Leaving only_channel at its default of -1 puts all channels into the one file.
    tonecast::WavFileSink sink(path);
    return render(converter, settings, sink);
}

int tonecast_render_wav_memory(tonecast_converter* converter, const tonecast_settings* settings,
                               unsigned char** data, size_t* size)
{
    if (!converter)
        return TONECAST_E_INVALID_ARGUMENT;
    if (!settings || !data || !size)
        return invalid(converter, "no settings or no place for the bytes.");
    *data = nullptr;
    *size = 0;
    // The outputs are already null and 0 here, so a failure below leaves the caller nothing to
    // release.
    tonecast::WavMemorySink sink;
    const int status = render(converter, settings, sink);
    if (status != TONECAST_OK)
        return status;
    // The bytes belong to the local sink, so they are copied to malloc memory that
    // tonecast_release can free. At least 1 byte is requested because malloc(0) may return null,
    // which would look like a lack of memory.
    const std::vector<uint8_t>& bytes = sink.bytes();
    *data = static_cast<unsigned char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    // StatusCode has no name for this code; the enum's underlying int carries the number 12
    // through report unchanged.
    if (!*data)
        return report(converter, Status(static_cast<StatusCode>(TONECAST_E_NO_MEMORY), "out of memory."));
    std::memcpy(*data, bytes.data(), bytes.size());
    *size = bytes.size();
    return TONECAST_OK;
}

void tonecast_release(void* data)
{
    // Must stay the counterpart of the malloc in tonecast_render_wav_memory. Null is accepted.
    std::free(data);
}

int tonecast_render_floats(tonecast_converter* converter, const tonecast_settings* settings,
                           tonecast_block_callback callback, void* user_data)
{
    if (!converter)
        return TONECAST_E_INVALID_ARGUMENT;
    // CallbackSink calls the function without testing it, so null has to be refused here.
    if (!settings || !callback)
        return invalid(converter, "no settings or no callback.");
    CallbackSink sink(callback, user_data);
    return render(converter, settings, sink);
}

}  // extern "C"

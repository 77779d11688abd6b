/*
 * Takes one song from a read file through the emulator to the sinks. The steps run in the order
 * prepare, choose_song, start, plan, check_plan and render; the index from choose_song goes into
 * start and plan, which do not check it again. Steps that can fail return -1, and those that go
 * through fail also leave their reason in last_error.
 */
#include "convert/song_conversion.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "ayfile/ay_file_reader.h"
#include "common/message_sink.h"
#include "common/numeric.h"
#include "convert/debug_report.h"
#include "machine/emulator.h"

namespace tonecast {

// Both arguments are kept by reference, so they must outlive this object.
SongConversion::SongConversion(Emulator& machine, MessageSink& sink) : emulator(machine), messages(sink)
{
    emulator.set_message_sink(&messages);
}

// Stores the error before printing it and returns -1, so a step can report and leave in one
// statement. The ending is added here, so messages are passed without a full stop.
int SongConversion::fail(ErrorCode code, std::string message)
{
    error = ConversionError{code, std::move(message)};
    print_error(messages, error, ".\n");
    return -1;
}

void SongConversion::prepare(const ConversionSettings& settings)
{
    error = ConversionError{};
    emulator.reset();
    emulator.set_debug_enabled(settings.debug_enabled);
    emulator.set_port_read_allowed(settings.port_read_allowed);
}

int SongConversion::choose_song(const AyFileReader& file, const ConversionSettings& settings)
{
    // A negative index asks for the file's main song, which then has to pass the same range check.
    // Indices count from 0 but the message counts from 1: with 3 songs, index 3 fails and the text
    // says [1 ; 3].
    const int song = settings.song_index < 0 ? file.get_main_song() : settings.song_index;
    if (song < 0 || song >= file.get_song_count()) {
        return fail(ErrorCode::SongOutOfRange,
                    "song index out of range [1 ; " + std::to_string(file.get_song_count()) + "]");
    }
    return song;
}

int SongConversion::start(const AyFileReader& file, int song, const ConversionSettings& settings)
{
    const int block_count = file.get_block_count(song);
    for (int block = 0; block < block_count; ++block)
        emulator.load_block(file.get_block_data(song, block), file.get_block_address(song, block),
                            file.get_block_length(song, block));

    emulator.set_interrupt_freq(settings.interrupt_freq);
    // An init address of 0 is replaced by that of the first block: if it loads at 0x8000, the
    // machine is started with 0x8000.
    uint16_t init = file.get_init_address(song);
    // A song without blocks keeps init 0: there is no first block to fall back on.
    if (init == 0 && block_count > 0)
        init = file.get_block_address(song, 0);
    if (emulator.start(settings.sample_freq, settings.mix_mode, init, file.get_interrupt_address(song),
                       file.get_stack_address(song), file.get_register_value(song), settings.machine_type) != 0) {
        return fail(ErrorCode::CannotStart, "cannot start emulation correctly");
    }
    return 0;
}

RecordingPlan SongConversion::plan(const AyFileReader& file, int song, const ConversionSettings& settings)
{
    RecordingPlan plan;
    plan.song_length = file.get_song_length(song);
    plan.song_duration = plan.song_length / settings.interrupt_freq;
    plan.skip_time = settings.skip_time;
    plan.recording_duration = settings.duration;
    // A song of 9000 periods at 50 Hz lasts 180 seconds; with a skip of 30, 150 are recorded.
    // Otherwise the duration of the settings is used whole, without subtracting the skip.
    if (settings.duration_from_file && plan.song_length > 0)
        plan.recording_duration = plan.song_duration - settings.skip_time;
    plan.skip_samples = samples_of(plan.skip_time, settings.sample_freq);
    plan.record_samples = samples_of(plan.recording_duration, settings.sample_freq);
    return plan;
}

int SongConversion::check_plan(const RecordingPlan& plan, const ConversionSettings& settings)
{
    // A skip equal to the song's length fails too, as nothing would be left to record. Durations
    // taken from the settings are not checked here.
    if (settings.duration_from_file && plan.song_length > 0 && plan.recording_duration <= 0.0) {
        return fail(ErrorCode::SkipTooLong, "skip time is too long, out of the song");
    }
    return 0;
}

int SongConversion::render(const RecordingPlan& plan, const ConversionSettings& settings,
                           const std::vector<SampleSink*>& sinks, ProgressListener& progress,
                           const std::atomic<bool>* cancel)
{
    // Configured on every call, so a second recording through the same object follows its own
    // settings. The result of the renderer is passed on without going through fail, so last_error
    // does not change.
    renderer.configure(emulator.get_output_count(), settings.sample_freq, settings.speaker_mode);
    emulator.set_channel_mask(settings.channel_mask);
    return renderer.render(emulator, plan.skip_samples, plan.record_samples, sinks, progress, cancel);
}

void SongConversion::report_debug()
{
    print_debug_report(emulator.get_debug_info(), messages);
}

}  // namespace tonecast

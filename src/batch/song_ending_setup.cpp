/*
 * Turns a song's planned recording and the options into the sample and frame counts that
 * SongEnding works with, or into nothing when the planned length already settles the end.
 */
#include "batch/song_ending_setup.h"

#include <cmath>

#include "ayfile/ay_file_reader.h"
#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "common/numeric.h"

namespace tonecast {

std::optional<EndingSetup> song_ending_setup(const SongJob& job, const AyFileReader& reader, int channel_count,
                                             const BatchOptions& options)
{
    const ConversionSettings& settings = options.settings;
    const BatchOptions::Ending& ending = options.ending;
    if (!ending.detect || !settings.duration_from_file)
        return std::nullopt;
    EndingSetup setup;
    setup.sample_rate = settings.sample_freq;
    setup.channel_count = channel_count;
    setup.interrupt_freq = settings.interrupt_freq;
    setup.skip_samples = job.recording.skip_samples;
    setup.stated = job.recording.song_length > 0;
    // The recorded length includes the fade: 4,410,000 samples with a fade of 441,000 leave
    // 3,969,000 to play.
    setup.play_samples = job.recording.record_samples - job.fade_samples;
    setup.fade_samples = job.fade_samples;
    setup.silence_samples = samples_of(ending.silence_seconds, setup.sample_rate);
    // Only a file's own fade of 0 leaves room for the end fade: --fade and
    // --no-fade say what every song's end is.
    if (setup.stated && options.fade.mode == FadeOptions::Mode::FromFile && reader.get_fade_length(job.song) == 0)
        setup.end_fade_samples = samples_of(ending.end_fade_seconds, setup.sample_rate);
    setup.loops = ending.loops;
    setup.loop_fade_samples =
        options.fade.mode == FadeOptions::Mode::Off ? 0 : samples_of(options.fade.seconds, setup.sample_rate);
    // Counted in interrupts, not samples: a duration of 180 s at 50 Hz gives 9000 frames.
    if (!setup.stated)
        setup.loop_search_frames = static_cast<int>(std::lround(settings.duration * settings.interrupt_freq));
    // A song without a stated length keeps its setup even when both values are 0, since a loop can
    // still end it.
    if (setup.stated && setup.silence_samples == 0 && setup.end_fade_samples == 0)
        return std::nullopt;
    return setup;
}

}  // namespace tonecast

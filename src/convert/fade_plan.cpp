/*
 * Turns the fade options into a sample count and, unless the duration is fixed, lengthens the plan
 * by it.
 */
#include "convert/fade_plan.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"

namespace tonecast {

namespace fade_plan {

int64_t extend(RecordingPlan& plan, int stated_fade, const ConversionSettings& settings, const FadeOptions& options)
{
    if (options.mode == FadeOptions::Mode::Off)
        return 0;
    double seconds = options.seconds;
    if (options.mode == FadeOptions::Mode::FromFile && plan.song_length > 0)
        seconds = stated_fade / settings.interrupt_freq;
    const int64_t samples = std::max<int64_t>(0, samples_of(seconds, settings.sample_freq));
    // A 15 second fade on a fixed 10 second recording is cut to 10 seconds, and record_samples
    // stays unchanged.
    if (!settings.duration_from_file)
        return std::min(samples, std::max<int64_t>(0, plan.record_samples));
    plan.record_samples += samples;
    return samples;
}

}  // namespace fade_plan

}  // namespace tonecast

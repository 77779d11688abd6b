/*
 * Works out how long a song plays and fades from its stated times, a loop and the sound heard.
 * plan_end validates its input first, takes a plan from plan_from_song and then holds it against
 * the sound: with none before the planned end the plan turns Silent, and a silence ending earlier
 * replaces it. A stated length outranks a loop, and a loop outranks the default length.
 */
#include "endings/end_plan.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace tonecast {

namespace {

bool valid_seconds(double seconds)
{
    // NaN fails the comparison, infinity the second test.
    return seconds >= 0.0 && std::isfinite(seconds);
}

void check(const StatedTimes& stated, const std::optional<Loop>& loop, const SilenceResult& sound,
           const EndOptions& options)
{
    if (!valid_seconds(options.silence_seconds) || !valid_seconds(options.fade_seconds) ||
        !valid_seconds(options.end_fade_seconds) || !valid_seconds(options.length_seconds) || options.loops < 1)
        throw std::invalid_argument("end plan: times cannot be negative and a loop plays at least once");
    // The negated comparison also rejects NaN; the frequency is a divisor later.
    if (stated.length_frames < 0 || stated.fade_frames < 0 || !(stated.interrupt_freq > 0.0) ||
        !std::isfinite(stated.interrupt_freq))
        throw std::invalid_argument("end plan: the song's times cannot be negative");
    if (loop && (loop->start < 0 || loop->period < 1))
        throw std::invalid_argument("end plan: a loop needs a start and a period");
    if (!(sound.sample_rate > 0.0) || !std::isfinite(sound.sample_rate))
        throw std::invalid_argument("end plan: the sample rate must be positive");
}

EndPlan plan_from_file(const StatedTimes& stated, const SilenceResult& sound, const EndOptions& options)
{
    EndPlan plan;
    plan.source = EndSource::File;
    plan.play_seconds = stated.length_frames / stated.interrupt_freq;
    // Without a stated fade, music that has already stopped by the stated length keeps a fade of
    // 0.
    if (stated.fade_frames > 0)
        plan.fade_seconds = stated.fade_frames / stated.interrupt_freq;
    else if (sounds_at(sound, plan.play_seconds))
        plan.fade_seconds = options.end_fade_seconds;
    return plan;
}

}  // namespace

const char* end_source_name(EndSource source)
{
    switch (source) {
    case EndSource::File:
        return "file";
    case EndSource::Loop:
        return "loop";
    case EndSource::Silence:
        return "silence";
    case EndSource::Default:
        return "default";
    case EndSource::Silent:
        return "silent";
    }
    return "default";
}

bool sounds_at(const SilenceResult& sound, double seconds)
{
    if (!sound.last_sound)
        return false;
    // Compared in samples, as the tracker counts them.
    const int64_t point = std::llround(seconds * sound.sample_rate);
    // At 44100 Hz with the last sound at sample 44099, the sum is 88200: point 88199 still sounds,
    // point 88200 (2 s) does not.
    return *sound.last_sound + 1 + std::llround(sound.sample_rate) > point;
}

EndPlan plan_from_song(const StatedTimes& stated, const std::optional<Loop>& loop, const SilenceResult& sound,
                       const EndOptions& options)
{
    if (stated.length_frames > 0)
        return plan_from_file(stated, sound, options);
    EndPlan plan;
    plan.fade_seconds = options.fade_seconds;
    if (loop) {
        plan.source = EndSource::Loop;
        // Start 100, period 400 and 2 loops give 900 frames, 18 s at 50 Hz.
        plan.play_seconds = static_cast<double>(loop->planned_frames(options.loops)) / stated.interrupt_freq;
    } else {
        plan.source = EndSource::Default;
        plan.play_seconds = options.length_seconds;
    }
    return plan;
}

EndPlan plan_end(const StatedTimes& stated, const std::optional<Loop>& loop, const SilenceResult& sound,
                 const EndOptions& options)
{
    check(stated, loop, sound, options);
    EndPlan plan = plan_from_song(stated, loop, sound, options);
    const double total = plan.total_seconds();
    // The total includes the fade, and a first sound exactly at the total counts as none.
    if (!sound.first_sound || static_cast<double>(*sound.first_sound) / sound.sample_rate >= total) {
        plan.source = EndSource::Silent;
        return plan;
    }
    if (options.silence_seconds > 0.0 && sound.end) {
        const double end = static_cast<double>(*sound.end) / sound.sample_rate;
        // An end within the fade also replaces the plan, dropping the fade; one exactly at the
        // total changes nothing.
        if (end < total)
            return EndPlan{EndSource::Silence, end, 0.0};
    }
    return plan;
}

}  // namespace tonecast

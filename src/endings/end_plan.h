#pragma once

#include <optional>

#include "endings/loop.h"
#include "endings/silence_result.h"

namespace tonecast {

// The batch's choices for ending songs.
struct EndOptions {
    double silence_seconds = 5.0;   // silence after the last sound that ends a song; 0 = off
    int loops = 2;                  // times a found loop is played after its intro
    double fade_seconds = 10.0;     // fade of a song without a stated length
    double end_fade_seconds = 5.0;  // fade after a stated length without a stated fade; 0 = a hard cut
    double length_seconds = 180.0;  // length of a song with neither a stated length nor a loop
};

// The song's times as its file states them, in interrupt frames.
struct StatedTimes {
    int length_frames = 0;  // 0 = none
    int fade_frames = 0;    // 0 = none
    double interrupt_freq = 50.0;
};

enum class EndSource {
    File,     // the stated length (and fade)
    Loop,     // a found loop played `loops` times
    Silence,  // one second after the last sound, once enough silence followed
    Default,  // the options' length, for songs that give nothing better
    Silent,   // no sound within the planned length: a failure to report
};

// "file", "loop", "silence", "default" or "silent".
const char* end_source_name(EndSource source);

// When a song ends: it plays play_seconds and then fades out over
// fade_seconds. A Silent plan keeps the times that were planned.
struct EndPlan {
    EndSource source = EndSource::Default;
    double play_seconds = 0.0;
    double fade_seconds = 0.0;

    double total_seconds() const { return play_seconds + fade_seconds; }
};

// Whether the music still sounds at `seconds` into the output: one second
// after its last sound lies past that point. `sound` is what was heard up to
// there; a sound heard later counts as well.
bool sounds_at(const SilenceResult& sound, double seconds);

// The plan from the file's times, or else a loop, or else the options,
// before the silence is considered. A stated fade of 0 after a stated
// length becomes end_fade_seconds while the music still sounds at that
// length. A song without a stated length fades over fade_seconds, whatever
// fade its file gives.
EndPlan plan_from_song(const StatedTimes& stated, const std::optional<Loop>& loop, const SilenceResult& sound,
                       const EndOptions& options);

// The song's plan: that of plan_from_song, unless the silence ends the song
// before it (Silence, no fade), or nothing sounds before its end (Silent).
// `sound` is what a SilenceTracker saw up to that end. Throws
// std::invalid_argument for negative times, loops below 1 or a rate that is
// not positive.
EndPlan plan_end(const StatedTimes& stated, const std::optional<Loop>& loop, const SilenceResult& sound,
                 const EndOptions& options);

}  // namespace tonecast

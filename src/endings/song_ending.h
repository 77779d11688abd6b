#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/channel_buffer.h"
#include "convert/sample_sink.h"
#include "endings/end_plan.h"
#include "endings/loop.h"
#include "endings/loop_finder.h"
#include "endings/silence_tracker.h"
#include "machine/frame_observer.h"

namespace tonecast {

// Where one song of a collection ends, decided while it renders, in output
// samples (the output starts skip_samples into the song).
struct EndingSetup {
    double sample_rate = 44100.0;
    int channel_count = 2;
    double interrupt_freq = 50.0;
    int64_t skip_samples = 0;
    // The plan without detection: the stated length, or the default one for
    // a song without, then its fade.
    bool stated = false;
    int64_t play_samples = 0;
    int64_t fade_samples = 0;
    // A stated length without a stated fade whose music still sounds there
    // fades over this many samples after it; 0 keeps the cut.
    int64_t end_fade_samples = 0;
    // This much silence after the last sound ends the song one second after
    // it; 0 turns the ending by silence off.
    int64_t silence_samples = 0;
    // A song without a stated length plays a found loop this many times
    // after its intro, then fades over loop_fade_samples; the loop is looked
    // for in the first loop_search_frames interrupts (0: not looked for).
    int loops = 2;
    int64_t loop_fade_samples = 0;
    int loop_search_frames = 0;
    // A loop found by an earlier rendering of the same song.
    std::optional<Loop> known_loop;
};

// Sits between the renderer and the writers: follows the song's sound
// (silence after the DC blocker) and its frames (a loop in the sound chips'
// states), settles the song's end as soon as each is known, holds back the
// last samples until they are final, fades the end and tells the renderer
// to stop there. The samples held back cover the silence that ends a song,
// so a song is cut one second after its last sound without rendering it
// twice; a loop found too late for the samples already written (a single
// loop) asks for a second rendering that knows it from the start.
// Everything is allocated here; blocks allocate nothing.
class SongEnding final : public SampleSink, public FrameObserver {
public:
    explicit SongEnding(const EndingSetup& setup, std::vector<SampleSink*> targets = {});
    // Where the settled samples go; set before the first block.
    void set_targets(std::vector<SampleSink*> targets) { sinks = std::move(targets); }

    // The most samples the song can take: what the renderer is asked for.
    int64_t longest() const { return longest_samples; }

    void frame(uint64_t sound_state) override;
    // 0 while the song goes on, 1 once its end is written, -1 when a writer failed.
    int write(const ChannelBuffer* channels, int count) override;
    // Writes what is held back when the renderer stopped first: 0 or -1.
    int finish();

    EndSource source() const { return end_source; }
    int64_t end() const { return end_samples; }
    // No sound before the end: nothing worth a file.
    bool silent() const;
    // The loop came too late: render again with it known.
    bool needs_second_pass() const { return second_pass; }
    std::optional<Loop> loop() const { return finder ? finder->loop() : setup.known_loop; }

private:
    void plan_loop(const Loop& loop);
    void decide_at_stated_end();
    void apply_silence();
    void store(int piece, std::size_t capacity);
    int forward(int64_t until);
    int forward_piece(int64_t from, int count);

    EndingSetup setup;
    std::vector<SampleSink*> sinks;
    SilenceTracker silence;
    std::unique_ptr<LoopFinder> finder;
    int64_t longest_samples = 0;
    int64_t hold_back = 0;

    EndSource end_source = EndSource::Default;
    int64_t end_samples = 0;
    int64_t fade_start = 0;
    bool stated_end_decided = false;
    bool second_pass = false;

    // The samples received and not yet written, in a ring per channel.
    std::vector<std::vector<float>> ring;
    int64_t received = 0;
    int64_t written = 0;
    std::unique_ptr<ChannelBuffer[]> out;
    std::vector<const float*> planes;
};

}  // namespace tonecast

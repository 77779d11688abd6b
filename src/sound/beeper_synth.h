#pragma once

#include <cstdint>
#include <vector>

namespace tonecast {

// The Spectrum's speaker as a band-limited source on the resamplers' output
// timeline. Its edges come at exact times, given in output periods as a
// 32.32 fixed-point count since the timeline began (what the resamplers'
// phase accumulates), and each adds the same band-limited step that the
// resamplers add for a change of the chip's level: the two sum as if the
// speaker were one more input of the mix. Edges must come in time order and
// never before the first sample not yet taken.
class BeeperSynth {
public:
    BeeperSynth();
    virtual ~BeeperSynth();

    // Room for edges up to max_ahead output periods past the next sample
    // taken; allocates, so it belongs to set-up, not to rendering.
    void set_buffer_size(int max_ahead);
    // No edge, level 0, the timeline back at 0.
    void reset();

    void add_edge(uint64_t time, float delta);
    // True once any edge has come since the reset: a silent speaker adds
    // nothing at all, not even a zero, to the mix.
    bool is_active() const { return active; }

    // The next count output samples of the speaker's level, relative to the
    // level it started with.
    void take(float* out, int count);
    // Moves on by count samples while the speaker is silent: nothing is
    // stored, so there is nothing to read.
    void advance(int count) { next_slot += static_cast<uint64_t>(count); }

private:
    std::vector<float> residual;  // residuals of the steps, by slot modulo the ring
    std::vector<float> change;    // level changes, by slot modulo the ring
    uint64_t mask = 0;
    uint64_t next_slot = 0;       // the first sample not yet taken
    float level = 0.0f;
    bool active = false;
};

}  // namespace tonecast

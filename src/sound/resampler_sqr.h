#pragma once

#include <cstdint>
#include <vector>

namespace tonecast {

// Converts a piecewise-constant signal to a lower rate by adding, for every
// change of level, a band-limited step at the change's exact sub-sample
// time into an accumulating output ring. The cost follows the number of
// level changes, not the input rate.
class ResamplerSqr {
public:
    ResamplerSqr();
    virtual ~ResamplerSqr();

    // Most finished samples held; the ring grows by 16 slots in progress
    // plus 15 spill slots. New storage is 0, kept storage is unchanged.
    void set_buffer_size(int size);
    // Output rate / input rate. Ratios of 1.0 or more hold the phase step at
    // its largest value: one output per input, with no stall.
    void set_ratio(double ratio);
    void reset();
    // Consumes input until the output store is full; returns the count used.
    int push(const int16_t* input, int count);
    int get_available() const { return available; }
    // The phase step per input sample: output periods per input sample as a
    // 0.32 fixed-point fraction.
    uint32_t get_step() const { return step; }
    // Moves count (at most get_available) finished samples out, oldest first.
    void pull(float* output, int count);

    static constexpr int phases = 32;
    static constexpr int taps = 16;

    // The residual of a step j/32 of a period into a slot, at the end of it
    // and of the 15 after it, and its slope towards j + 1: what push adds
    // for a change of level, times the change.
    static const float* step_row(int j) { return tables.step[j]; }
    static const float* slope_row(int j) { return tables.slope[j]; }

private:
    friend class ResamplerSqrProbe; // the tests' literal per-sample reference

    // The state that push carries in registers rather than in the fields.
    struct Cursor {
        uint32_t phase;
        int32_t pos;
        int32_t finished;
        int16_t level;
    };

    // Built once before main from constant data and never written after,
    // so that resamplers on several threads share them.
    struct Tables {
        Tables();
        float step[phases][taps];
        float slope[phases][taps];
        uint32_t lanes[taps][taps];
    };

    void finish_slot(int32_t& pos, int32_t& finished, int16_t level);
    void finish_slots(int n);
    void advance(Cursor& at, uint64_t total);
    // push with the packed code (common/simd.h) or the plain code.
    template <bool packed>
    int push_blocks(const int16_t* input, int count);

    static const Tables tables;
    static constexpr const float (&step_table)[phases][taps] = tables.step;
    static constexpr const float (&step_delta_table)[phases][taps] = tables.slope;
    // Row n: all ones in the first n lanes, for finishing n slots at once.
    static constexpr const uint32_t (&prefix_lanes)[taps][taps] = tables.lanes;

    std::vector<float> buffer;
    int32_t max_output = 0;
    int32_t ring_length = 16;
    uint32_t step = 0;
    int32_t write_pos = 0;
    int32_t available = 0;
    uint32_t phase = 0;
    int16_t last_input = 0;
};

}  // namespace tonecast

#include "sound/resampler_sqr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/step_residual.h"

namespace {

const int spill_slots = 15;
const int fraction_bits = 27;
const float fraction_scale = 1.0f / 134217728.0f; // 2^-27

// Samples scanned at once for a change of level. Long enough that the
// compiler keeps the loop and vectorises it (shorter ones are unrolled
// into scalar code instead).
const int scan_block = 32;
const int quick_scan = 8;

// Whether any of scan_block samples differs from level; branch-free, so
// that the compiler vectorises it.
inline bool block_differs(const int16_t* block, int16_t level)
{
    uint16_t differs = 0;
    for (int k = 0; k < scan_block; ++k)
        differs = static_cast<uint16_t>(differs | (block[k] ^ level));
    return differs != 0;
}

// Index of the first of scan_block samples that differs from level, or
// scan_block; branch-free as well, since a search sample by sample would
// end at a mispredicted branch.
inline int first_change(const int16_t* block, int16_t level)
{
    int16_t first = scan_block;
    for (int k = 0; k < scan_block; ++k) {
        const int16_t at = block[k] != level ? static_cast<int16_t>(k) : static_cast<int16_t>(scan_block);
        first = at < first ? at : first;
    }
    return first;
}

// First index in [from, count) whose sample differs from level, or count.
int find_change(const int16_t* input, int from, int count, int16_t level)
{
    int i = from;
    // Most runs are short: a few samples are counted first, without a
    // branch per sample, before the block scan is set up.
    if (i + quick_scan <= count) {
        int held = 0;
        int unchanged = 1;
        for (int k = 0; k < quick_scan; ++k) {
            unchanged &= input[i + k] == level ? 1 : 0;
            held += unchanged;
        }
        if (held < quick_scan)
            return i + held;
        i += quick_scan;
    }
    while (i + scan_block <= count) {
        if (block_differs(input + i, level))
            return i + first_change(input + i, level);
        i += scan_block;
    }
    for (; i < count; ++i)
        if (input[i] != level)
            return i;
    return count;
}

// Adds a change d to the slot in progress and the 15 that follow, at the
// fraction f between the rows base and base + delta of the step table.
// Kept in this file alone, so that the compiler inlines it into push.
void add_step(float* slot, const float* base, const float* delta, float f, float d)
{
    // Through a local array, so the compiler sees that the output slots and
    // the tables cannot overlap and vectorises the loops.
    float residual[ResamplerSqr::taps];
    for (int k = 0; k < ResamplerSqr::taps; ++k)
        residual[k] = (base[k] + f * delta[k]) * d;
    // The current slot takes the change itself before its residual. It is
    // added to the first four slots at once, zero to the other three, so
    // that no lone store to slot 0 stalls the wide loads that follow. Slots
    // never hold -0.0 (they are sums that start from +0.0), so a zero of
    // either sign leaves them unchanged.
    static const float first_only[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k)
        slot[k] = (slot[k] + d * first_only[k]) + residual[k];
    for (int k = 4; k < ResamplerSqr::taps; ++k)
        slot[k] += residual[k];
}

} // namespace

float ResamplerSqr::step_table[phases][taps];
float ResamplerSqr::step_delta_table[phases][taps];
bool ResamplerSqr::tables_ready = false;

ResamplerSqr::ResamplerSqr()
{
    if (!tables_ready)
        build_tables();
}

ResamplerSqr::~ResamplerSqr() = default;

void ResamplerSqr::build_tables()
{
    // Row j holds the residual at the end of each of the 16 slots for a step
    // j/32 of a period into the first one, and the slope towards j + 1.
    for (int j = 0; j < phases; ++j) {
        for (int k = 0; k < taps; ++k) {
            const int m = phases * (k + 1) - j;
            step_table[j][k] = step_residual[m];
            step_delta_table[j][k] = step_residual[m - 1] - step_residual[m];
        }
    }
    tables_ready = true;
}

void ResamplerSqr::set_buffer_size(int size)
{
    max_output = size > 0 ? size : 0;
    ring_length = max_output + taps;
    buffer.resize(static_cast<size_t>(ring_length + spill_slots), 0.0f);
}

void ResamplerSqr::set_ratio(double ratio)
{
    const double scaled = std::floor(ratio * 4294967296.0);
    if (!(scaled > 0.0))
        step = 0;
    else if (scaled >= 4294967295.0)
        step = 0xFFFFFFFFu;
    else
        step = static_cast<uint32_t>(scaled);
}

void ResamplerSqr::reset()
{
    write_pos = 0;
    available = 0;
    phase = 0;
    last_input = 0;
}

// Finishes the slot in progress at pos (of finished ones so far) and opens
// the next, which takes level; the next 15 stay open.
void ResamplerSqr::finish_slot(int32_t& pos, int32_t& finished, int16_t level)
{
    float* const ring = buffer.data();
    ++pos;
    ++finished;
    if (pos == ring_length) {
        // Taps that ran past the ring's end belong at its start.
        pos = 0;
        std::memcpy(ring, ring + ring_length, spill_slots * sizeof(float));
    }
    ring[pos] += level;
    ring[pos + spill_slots] = 0.0f;
}

// n calls of finish_slot, with the runs that stay inside the ring done as
// block operations: the first 15 new slots add the level to the residuals
// already there, later ones were cleared within the run and take the level
// alone, and the 15 slots beyond the run are cleared.
void ResamplerSqr::finish_slots(int n)
{
    while (n > 0) {
        const int before_end = ring_length - 1 - write_pos;
        if (before_end == 0) {
            finish_slot(write_pos, available, last_input);
            --n;
            continue;
        }
        const int m = std::min(n, before_end);
        float* first = buffer.data() + write_pos + 1;
        const float level = last_input;
        const int topped = std::min(m, spill_slots);
        for (int k = 0; k < topped; ++k)
            first[k] += level;
        for (int k = spill_slots; k < m; ++k)
            first[k] = level;
        for (int k = std::max(m, spill_slots); k < m + spill_slots; ++k)
            first[k] = 0.0f;
        write_pos += m;
        available += m;
        n -= m;
    }
}

// Equivalent to taking one sample at a time (test for room, add a step on a
// change, advance the phase, finish a slot on each wrap), but whole runs of
// an unchanged level advance the phase at once. The state lives in locals
// until the end.
int ResamplerSqr::push(const int16_t* input, int count)
{
    uint32_t at_phase = phase;
    int32_t pos = write_pos;
    int32_t finished = available;
    int16_t level = last_input;
    int i = 0;
    while (i < count && finished < max_output) {
        if (input[i] != level) {
            const uint32_t j = at_phase >> fraction_bits;
            const float f = static_cast<float>(at_phase & ((1u << fraction_bits) - 1)) * fraction_scale;
            add_step(buffer.data() + pos, step_table[j], step_delta_table[j], f,
                     static_cast<float>(input[i] - level));
            level = input[i];
        }
        // A level held for one or two samples only (noise, the fastest
        // tones) is common enough to skip the run machinery.
        if (i + 2 < count && (input[i + 1] != level || input[i + 2] != level)) {
            const bool twice = input[i + 1] == level;
            at_phase += step;
            ++i;
            if (at_phase < step)
                finish_slot(pos, finished, level);
            if (twice && finished < max_output) {
                at_phase += step;
                ++i;
                if (at_phase < step)
                    finish_slot(pos, finished, level);
            }
            continue;
        }
        const int end = find_change(input, i + 1, count, level);
        uint64_t run = static_cast<uint64_t>(end - i);
        uint64_t total = at_phase + run * step;
        uint64_t wraps = total >> 32;
        const uint64_t room = static_cast<uint64_t>(max_output - finished);
        if (wraps >= room) {
            // Stop right after the sample that fills the store.
            wraps = room;
            const uint64_t needed = (room << 32) - at_phase;
            run = (needed + step - 1) / step;
            total = at_phase + run * step;
        }
        at_phase = static_cast<uint32_t>(total);
        i += static_cast<int>(run);
        // Short runs finish at most one slot, not worth the block setup.
        if (wraps == 1) {
            finish_slot(pos, finished, level);
        } else if (wraps > 1) {
            write_pos = pos;
            available = finished;
            last_input = level;
            finish_slots(static_cast<int>(wraps));
            pos = write_pos;
            finished = available;
        }
    }
    phase = at_phase;
    write_pos = pos;
    available = finished;
    last_input = level;
    return i;
}

void ResamplerSqr::pull(float* output, int count)
{
    while (count > 0 && available > 0) {
        int read_pos = write_pos - available;
        if (read_pos < 0)
            read_pos += ring_length;
        const int n = std::min(std::min(ring_length - read_pos, count), available);
        std::memcpy(output, buffer.data() + read_pos, static_cast<size_t>(n) * sizeof(float));
        output += n;
        count -= n;
        available -= n;
    }
}

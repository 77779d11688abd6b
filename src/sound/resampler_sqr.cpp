#include "sound/resampler_sqr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/simd.h"
#include "sound/step_residual.h"

namespace tonecast {

namespace {

const int spill_slots = 15;
const int fraction_bits = 27;
const float fraction_scale = 1.0f / 134217728.0f; // 2^-27

// Input samples whose changes of level are gathered into one bit mask.
const int block_length = 64;

// Bit k set where block[k] differs from block[k - 1], for a whole block
// with a sample before it. The flags are worked out as bytes, which the
// compiler vectorises, and then packed eight at a time by a multiply.
inline uint64_t plain_block_changes(const int16_t* block)
{
    uint8_t flags[block_length];
    for (int k = 0; k < block_length; ++k)
        flags[k] = block[k] != block[k - 1] ? 1 : 0;
    uint64_t words[block_length / 8];
    std::memcpy(words, flags, sizeof words);
    // Held levels are common (tones, silence): such blocks skip the packing.
    uint64_t any = 0;
    for (uint64_t word : words)
        any |= word;
    if (any == 0)
        return 0;
    uint64_t mask = 0;
    for (int g = 0; g < block_length / 8; ++g) {
        uint64_t bytes = words[g];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        bytes = __builtin_bswap64(bytes);
#endif
        // Byte k (0 or 1) lands on bit 56 + k, and no two bytes meet.
        mask |= ((bytes * 0x0102040810204080ull) >> 56) << (8 * g);
    }
    return mask;
}

#if TONECAST_SSE2
// Sixteen neighbours compared at a time, their results packed to bytes and
// their top bits gathered: what the plain version does in three times the
// instructions.
using Samples = int16_t __attribute__((vector_size(16)));
using Bytes = char __attribute__((vector_size(16)));

inline Samples load_samples(const int16_t* from)
{
    Samples v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

// before holds the eight samples before the first eight of the block.
inline uint64_t changes_after(const int16_t* block, Samples before)
{
    uint64_t same = 0;
    for (int k = 0; k < block_length; k += 16) {
        const Samples low = load_samples(block + k) == (k == 0 ? before : load_samples(block + k - 1));
        const Samples high = load_samples(block + k + 8) == load_samples(block + k + 7);
        const Bytes packed = __builtin_ia32_packsswb128(low, high);
        same |= static_cast<uint64_t>(static_cast<uint16_t>(__builtin_ia32_pmovmskb128(packed))) << k;
    }
    return ~same;
}
#endif

// The masks from the SSE2 code where packed asks for it and the build has
// it, else from the plain code.
template <bool packed>
inline uint64_t block_changes(const int16_t* block)
{
#if TONECAST_SSE2
    if constexpr (packed)
        return changes_after(block, load_samples(block - 1));
#endif
    return plain_block_changes(block);
}

// The same for a block of up to block_length samples whose first sample
// compares with level: copied behind level, and padded with its last sample,
// which adds no change.
template <bool packed>
inline uint64_t edge_changes(const int16_t* block, int length, int16_t level)
{
    int16_t padded[block_length + 1];
    padded[0] = level;
    if (length == block_length) {
        std::memcpy(padded + 1, block, sizeof(int16_t) * block_length);
    } else {
        std::copy(block, block + length, padded + 1);
        std::fill(padded + 1 + length, padded + 1 + block_length, padded[length]);
    }
    return block_changes<packed>(padded + 1);
}

// The same for a whole block whose first sample compares with level.
template <bool packed>
inline uint64_t leading_changes(const int16_t* block, int16_t level)
{
#if TONECAST_SSE2
    if constexpr (packed) {
        const Samples levels = {level, level, level, level, level, level, level, level};
        return changes_after(block, __builtin_shufflevector(levels, load_samples(block), 0, 8, 9, 10, 11, 12, 13, 14));
    }
#endif
    return edge_changes<false>(block, block_length, level);
}

inline uint32_t bits_of(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float float_of(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

#if TONECAST_VECTORS
// Four floats side by side, as one register.
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = uint32_t __attribute__((vector_size(16)));
const int lane_count = 4;

inline Lanes keep_lanes(Lanes v, LaneBits keep)
{
    LaneBits bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= keep;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline Lanes load_lanes(const float* from)
{
    Lanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void store_lanes(float* to, Lanes v) { std::memcpy(to, &v, sizeof v); }
#endif

// Adds a change d to the slot in progress and the 15 that follow, at the
// fraction f between the rows base and base + delta of the step table.
// Before that, the slot in progress first takes opening (the level of a slot
// just opened, or +0.0) and the 15th slot after it keeps the bits of
// kept_last (all ones, or 0 to clear it as finish_slot does): so a change
// that follows one wrap or none needs no branch on which. The current slot
// takes the change itself before its residual, in the first four slots at
// once, zero to the other three, so that no lone store to one slot stalls
// the wide loads that follow. Slots never hold -0.0 (they are sums that
// start from +0.0), so a zero leaves them unchanged. Kept in this file
// alone, so that the compiler inlines it into push. Without packed, the
// same slot by slot.
template <bool packed>
void add_step(float* slot, const float* base, const float* delta, float f, float d, float opening = 0.0f,
              uint32_t kept_last = ~0u)
{
    if constexpr (!packed || !TONECAST_VECTORS) {
        for (int k = 0; k < ResamplerSqr::taps; ++k) {
            float held = slot[k];
            if (k == 0)
                held = (held + opening) + d;
            if (k == ResamplerSqr::taps - 1)
                held = float_of(bits_of(held) & kept_last);
            slot[k] = held + (base[k] + f * delta[k]) * d;
        }
        return;
    }
#if TONECAST_VECTORS
    const Lanes first = {d, 0.0f, 0.0f, 0.0f};
    const Lanes opened = {opening, 0.0f, 0.0f, 0.0f};
    const LaneBits kept = {~0u, ~0u, ~0u, kept_last};
    for (int k = 0; k < ResamplerSqr::taps; k += lane_count) {
        const Lanes residual = (load_lanes(base + k) + f * load_lanes(delta + k)) * d;
        Lanes held = load_lanes(slot + k);
        if (k == 0)
            held = (held + opened) + first;
        if (k == ResamplerSqr::taps - lane_count)
            held = keep_lanes(held, kept);
        store_lanes(slot + k, held + residual);
    }
#endif
}

} // namespace

// step_residual is constant-initialized, so it is complete before this runs.
const ResamplerSqr::Tables ResamplerSqr::tables;

ResamplerSqr::Tables::Tables()
{
    // Row j holds the residual at the end of each of the 16 slots for a step
    // j/32 of a period into the first one, and the slope towards j + 1.
    for (int j = 0; j < phases; ++j) {
        for (int k = 0; k < taps; ++k) {
            const int m = phases * (k + 1) - j;
            step[j][k] = step_residual[m];
            slope[j][k] = step_residual[m - 1] - step_residual[m];
        }
    }
    for (int n = 0; n < taps; ++n)
        for (int k = 0; k < taps; ++k)
            lanes[n][k] = k < n ? ~0u : 0u;
}

ResamplerSqr::ResamplerSqr() = default;

ResamplerSqr::~ResamplerSqr() = default;

void ResamplerSqr::set_buffer_size(int size)
{
    max_output = size > 0 ? size : 0;
    ring_length = max_output + taps;
    // Finishing slots in whole lanes touches up to 16 slots beyond the
    // spill slots; they only ever take +0.0 or keep their bits.
    buffer.resize(static_cast<size_t>(ring_length + spill_slots + taps), 0.0f);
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
    // The steps of a previous song would still sound in the open slots.
    std::fill(buffer.begin(), buffer.end(), 0.0f);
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
        if (m >= spill_slots) {
            // The common case, a long run: the loops of fixed length are
            // unrolled, and the clearing is no call of memset.
            for (int k = 0; k < spill_slots; ++k)
                first[k] += level;
            // In whole blocks of 16: the up to 15 slots filled beyond the
            // run are among those cleared next.
            for (int k = spill_slots; k < m; k += taps)
                for (int j = 0; j < taps; ++j)
                    first[k + j] = level;
            float* const behind = first + m;
            for (int k = 0; k < spill_slots; ++k)
                behind[k] = 0.0f;
        } else {
            for (int k = 0; k < m; ++k)
                first[k] += level;
            for (int k = spill_slots; k < m + spill_slots; ++k)
                first[k] = 0.0f;
        }
        write_pos += m;
        available += m;
        n -= m;
    }
}

// Moves the phase to total (its value after the samples of the level in
// force, carried into the high half) and finishes the slots whose periods
// end on the way.
inline void ResamplerSqr::advance(Cursor& at, uint64_t total)
{
    const uint32_t wraps = static_cast<uint32_t>(total >> 32);
    at.phase = static_cast<uint32_t>(total);
    if (wraps == 0)
        return;
    if (wraps == 1) {
        finish_slot(at.pos, at.finished, at.level);
        return;
    }
    if (wraps <= spill_slots && at.pos + static_cast<int32_t>(wraps) < ring_length) {
        // Up to 15 slots, all open, take the level, and as many behind the
        // open ones are cleared: in whole lanes, whatever their number, so
        // that no loop ends at a branch left to chance. The other lanes add
        // +0.0 (slots never hold -0.0, so they stay unchanged) or keep their
        // bits.
        float* const next = buffer.data() + at.pos + 1;
        const uint32_t level_bits = bits_of(static_cast<float>(at.level));
        const uint32_t* const first_lanes = prefix_lanes[wraps];
        for (int k = 0; k < taps; ++k)
            next[k] += float_of(level_bits & first_lanes[k]);
        float* const behind = next + spill_slots;
        for (int k = 0; k < taps; ++k)
            behind[k] = float_of(bits_of(behind[k]) & ~first_lanes[k]);
        at.pos += static_cast<int32_t>(wraps);
        at.finished += static_cast<int32_t>(wraps);
        return;
    }
    write_pos = at.pos;
    available = at.finished;
    last_input = at.level;
    finish_slots(static_cast<int>(wraps));
    at.pos = write_pos;
    at.finished = available;
}

// Equivalent to taking one sample at a time (test for room, add a step on a
// change, advance the phase, finish a slot on each wrap). The samples that
// fit before the store fills are counted first; they are then taken in
// blocks whose changes of level are found as a bit mask, so that the phase
// jumps from one change to the next without a test per sample. The state
// lives in locals until the end.
int ResamplerSqr::push(const int16_t* input, int count)
{
    if (simd::level() != simd::Level::Plain)
        return push_blocks<true>(input, count);
    return push_blocks<false>(input, count);
}

template <bool packed>
int ResamplerSqr::push_blocks(const int16_t* input, int count)
{
    if (count <= 0 || available >= max_output)
        return 0;
    int limit = count;
    const uint64_t room = static_cast<uint64_t>(max_output - available);
    const uint64_t needed = (room << 32) - phase;
    if (static_cast<uint64_t>(count) * step >= needed) {
        // The store fills with the sample whose wrap finishes the last slot.
        limit = static_cast<int>((needed + step - 1) / step);
    }
    Cursor at{phase, write_pos, available, last_input};
    // The first sample of the run of the level in force, whose phase is
    // not yet advanced.
    int run_start = 0;
    for (int start = 0; start < limit; start += block_length) {
        const int length = std::min(block_length, limit - start);
        const int16_t* const block = input + start;
        uint64_t changes = length < block_length ? edge_changes<packed>(block, length, at.level)
                           : start > 0           ? block_changes<packed>(block)
                                                 : leading_changes<packed>(block, at.level);
        while (changes != 0) {
            const int k = start + __builtin_ctzll(changes);
            changes &= changes - 1;
            const uint64_t total =
                static_cast<uint64_t>(at.phase) + static_cast<uint64_t>(k - run_start) * step;
            run_start = k;
            const uint32_t wraps = static_cast<uint32_t>(total >> 32);
            if (wraps <= 1 && at.pos + 1 < ring_length) {
                // One wrap or none since the last change: the slot it opens
                // is finished by the step itself.
                at.phase = static_cast<uint32_t>(total);
                at.pos += static_cast<int32_t>(wraps);
                at.finished += static_cast<int32_t>(wraps);
                const float opening = float_of(bits_of(static_cast<float>(at.level)) & (0u - wraps));
                const uint32_t j = at.phase >> fraction_bits;
                const float f = static_cast<float>(at.phase & ((1u << fraction_bits) - 1)) * fraction_scale;
                add_step<packed>(buffer.data() + at.pos, step_table[j], step_delta_table[j], f,
                                 static_cast<float>(input[k] - at.level), opening, wraps - 1u);
            } else {
                advance(at, total);
                const uint32_t j = at.phase >> fraction_bits;
                const float f = static_cast<float>(at.phase & ((1u << fraction_bits) - 1)) * fraction_scale;
                add_step<packed>(buffer.data() + at.pos, step_table[j], step_delta_table[j], f,
                                 static_cast<float>(input[k] - at.level));
            }
            at.level = input[k];
        }
    }
    advance(at, static_cast<uint64_t>(at.phase) + static_cast<uint64_t>(limit - run_start) * step);
    phase = at.phase;
    write_pos = at.pos;
    available = at.finished;
    last_input = at.level;
    return limit;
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

}  // namespace tonecast

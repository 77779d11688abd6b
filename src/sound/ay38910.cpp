#include "sound/ay38910.h"

#include <algorithm>
#include <cstring>

#include "common/simd.h"

namespace tonecast {

namespace {

// Bits each register keeps; the rest read back as 0.
const uint8_t register_masks[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                    0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

const int mixer_register = 7;
const int port_a_output = 0x40;
const int port_b_output = 0x80;
const int all_noise_off = 0x38;
const int envelope_bit = 0x10;

// One step of the 17-bit noise shift register; flips the noise level when
// the two bits leaving it differ, and tells whether it did.
inline bool advance_noise(uint32_t& shift, uint8_t& output)
{
    const bool flips = ((shift ^ (shift >> 1)) & 1) != 0;
    if (flips)
        output = static_cast<uint8_t>(output ^ 0xFF);
    if (shift & 1)
        shift ^= 0x24000;
    shift >>= 1;
    return flips;
}

// Later than any event of a render call, with room for sums.
const int64_t render_never = INT64_MAX / 4;

// Until feedback reaches bit 13, the low bits of the shift register are its
// next outputs; so up to 13 steps can be taken at once, and the step that
// next changes the noise level can be seen ahead.
const int noise_lookahead = 13;

#if TONECAST_VECTORS
// Eight samples side by side, as one register, and the bit of heard that
// each lane stands for, in the first and the second eight samples.
using Samples = int16_t __attribute__((vector_size(16)));
const int sample_lanes = 8;
const Samples low_lane_bits = {1, 2, 4, 8, 16, 32, 64, 128};
const Samples high_lane_bits = {256, 512, 1024, 2048, 4096, 8192, 16384, INT16_MIN};

inline void store_samples(int16_t* to, Samples v) { std::memcpy(to, &v, sizeof v); }
#endif

inline int advances_to_next_noise_change(uint32_t shift)
{
    const uint32_t changes = (shift ^ (shift >> 1)) & ((1u << noise_lookahead) - 1);
    return changes ? __builtin_ctz(changes) + 1 : noise_lookahead;
}

// k (1..13) steps of advance_noise at once; tells whether any step flipped.
inline bool advance_noise_by(uint32_t& shift, uint8_t& output, int k)
{
    const uint32_t low_bits = (1u << k) - 1;
    const uint32_t changes = (shift ^ (shift >> 1)) & low_bits;
    const bool flips = __builtin_parity(changes) != 0;
    output = static_cast<uint8_t>(output ^ (flips ? 0xFF : 0x00));
    const uint32_t leaving = shift & low_bits;
    shift = (shift >> k) ^ (leaving << (17 - k)) ^ (leaving << (14 - k));
    return changes != 0;
}

// Stores n samples alternating first, second, first... (the same value
// twice for a steady level). Short runs are written as short_run samples
// when room allows: the surplus lies ahead and is overwritten by the next
// runs. Noise runs vary in length around 16 samples, so a shorter bound
// would leave this branch to chance.
const int short_run = 32;

inline void fill_alternating(int16_t* out, int64_t n, int64_t room, int16_t first, int16_t second)
{
    if (n <= short_run && room >= short_run) {
        for (int k = 0; k < short_run; ++k)
            out[k] = k & 1 ? second : first;
    } else if (n + short_run <= room) {
        // Whole blocks, with no ragged start or end to branch over.
        for (int64_t k = 0; k < n; k += short_run)
            for (int j = 0; j < short_run; ++j)
                out[k + j] = j & 1 ? second : first;
    } else {
        for (int64_t k = 0; k < n; ++k)
            out[k] = k & 1 ? second : first;
    }
}

// The same for a steady level, kept apart because it is the common case
// and fills faster.
inline void fill_run(int16_t* out, int64_t n, int64_t room, int16_t value)
{
    if (n <= short_run && room >= short_run) {
        for (int k = 0; k < short_run; ++k)
            out[k] = value;
    } else if (n + short_run <= room) {
        for (int64_t k = 0; k < n; k += short_run)
            for (int j = 0; j < short_run; ++j)
                out[k + j] = value;
    } else {
        for (int64_t k = 0; k < n; ++k)
            out[k] = value;
    }
}

// A channel's samples from t on: its level at even and at odd indices.
inline void fill_levels(int16_t* out, int64_t t, int64_t n, int64_t room, int16_t even, int16_t odd)
{
    if (even == odd)
        fill_run(out + t, n, room, even);
    else
        fill_alternating(out + t, n, room, t & 1 ? odd : even, t & 1 ? even : odd);
}

struct VolumeTable {
    int32_t level[32];
};

// Steps of 0.5 dB at the top, widening towards silence. Built by the
// compiler, so that no chip ever writes memory that other chips share.
constexpr VolumeTable make_volume_table()
{
    VolumeTable table{};
    double a = 16384.0;
    double r = 1.05925372517729;
    for (int i = 31; i >= 1; --i) {
        // a stays positive, so truncation rounds as floor(a + 0.5) would.
        table.level[i] = static_cast<int32_t>(a + 0.5);
        a = a / r;
        r = r + 0.004039015695616564;
    }
    return table;
}

constexpr VolumeTable volume_levels = make_volume_table();
constexpr const int32_t* volume_table = volume_levels.level;

} // namespace

Ay38910::Ay38910()
{
    for (int c = 0; c < 3; ++c) {
        channels[c].amp_register = 8 + c;
        channels[c].tone_disable_bit = 1 << c;
    }
    reset();
}

Ay38910::~Ay38910() = default;

const int32_t* Ay38910::get_volume_table() { return volume_table; }

void Ay38910::reset()
{
    selected = 0;
    std::fill(regs, regs + 16, uint8_t{0});
    previous_mixer = 0;
    for (ChannelState& ch : channels) {
        ch.period = 1;
        ch.counter = 1;
        ch.toggle = 0;
        ch.amplitude = 0;
        ch.output = 0;
        ch.uses_envelope = false;
    }
    noise_shift = 1;
    noise_period = 1;
    noise_counter = 1;
    noise_step = 1;
    noise_output = 0xFF;
    gate = 0;
    env_period = 1;
    env_counter = 1;
    env_level = 0;
    env_hold = true;
    env_alternate = false;
    env_stopped = false;
    env_attack = 0;
    env_step = 31;
    if (callback) {
        callback->write_port_a(0xFF);
        callback->write_port_b(0xFF);
    }
}

void Ay38910::write_register(int value)
{
    const int s = selected & 15;
    if (s < 14 && value != regs[s] && callback)
        callback->before_register_change();
    regs[s] = static_cast<uint8_t>(value & register_masks[s]);
    switch (s) {
    case 0: case 1: case 2: case 3: case 4: case 5:
        update_tone_period(s >> 1);
        break;
    case 6:
        update_noise_period();
        break;
    case 7:
        update_mixer();
        break;
    case 8: case 9: case 10:
        update_amplitude(s - 8);
        break;
    case 11: case 12:
        update_envelope_period();
        break;
    case 13:
        restart_envelope();
        break;
    case 14:
        if ((regs[mixer_register] & port_a_output) && callback)
            callback->write_port_a(regs[14]);
        break;
    default:
        if ((regs[mixer_register] & port_b_output) && callback)
            callback->write_port_b(regs[15]);
        break;
    }
}

int Ay38910::read_register()
{
    const int s = selected & 15;
    if (s == 14 && callback)
        regs[14] = static_cast<uint8_t>(callback->read_port_a());
    else if (s == 15 && callback)
        regs[15] = static_cast<uint8_t>(callback->read_port_b());
    return regs[s];
}

namespace {

// A period change keeps the time already spent in the current half-wave.
inline void move_counter(int32_t& counter, int32_t old_period, int32_t new_period)
{
    counter += new_period - old_period;
    if (counter <= 0)
        counter = 1;
}

} // namespace

void Ay38910::update_tone_period(int channel)
{
    ChannelState& ch = channels[channel];
    int32_t period = regs[2 * channel + 1] * 256 + regs[2 * channel];
    if (period == 0)
        period = 1;
    move_counter(ch.counter, ch.period, period);
    ch.period = period;
}

void Ay38910::update_noise_period()
{
    int32_t period = regs[6];
    if (period == 0)
        period = 1;
    move_counter(noise_counter, noise_period, period);
    noise_period = period;
}

void Ay38910::update_envelope_period()
{
    // Doubled because the envelope counter runs down by 2 per sample.
    int32_t period = (regs[12] * 256 + regs[11]) * 2;
    if (period == 0)
        period = 1;
    move_counter(env_counter, env_period, period);
    env_period = period;
}

void Ay38910::hold_tone_if_disabled(ChannelState& ch, int amp_value)
{
    if (regs[mixer_register] & ch.tone_disable_bit) {
        ch.toggle = 0;
        ch.output = 1;
    } else {
        ch.toggle = amp_value != 0 ? 1 : 0;
    }
}

void Ay38910::update_mixer()
{
    const int m = regs[mixer_register];
    for (ChannelState& ch : channels)
        hold_tone_if_disabled(ch, regs[ch.amp_register]);
    noise_step = (m & all_noise_off) != all_noise_off ? 1 : 0;
    gate = static_cast<uint8_t>(m | noise_output);
    const int changed = m ^ previous_mixer;
    if ((changed & port_a_output) && callback)
        callback->write_port_a((m & port_a_output) ? regs[14] : 0xFF);
    if ((changed & port_b_output) && callback)
        callback->write_port_b((m & port_b_output) ? regs[15] : 0xFF);
    previous_mixer = m;
}

void Ay38910::update_amplitude(int channel)
{
    ChannelState& ch = channels[channel];
    const int a = regs[ch.amp_register];
    ch.uses_envelope = (a & envelope_bit) != 0;
    if (ch.uses_envelope)
        ch.amplitude = env_level;
    else
        ch.amplitude = a != 0 ? volume_table[2 * a + 1] : 0;
    hold_tone_if_disabled(ch, a);
}

void Ay38910::set_envelope_level(int32_t level)
{
    env_level = level;
    for (ChannelState& ch : channels)
        if (ch.uses_envelope)
            ch.amplitude = level;
}

void Ay38910::restart_envelope()
{
    const int e = regs[13];
    const bool attack = (e & 4) != 0;
    env_attack = attack ? 31 : 0;
    if (!(e & 8)) {
        env_hold = true;
        env_alternate = attack;
    } else {
        env_hold = (e & 1) != 0;
        env_alternate = (e & 2) != 0;
    }
    env_counter = env_period;
    env_step = 31;
    env_stopped = false;
    set_envelope_level(volume_table[env_attack ^ 31]);
}

// noise_lookahead samples of the noisy channels from t on, with the noise
// advancing after every sample (period 1), and the advances themselves.
// even and odd are the channels' levels at even and odd sample indices.
// Bit j of each mask stands for sample t + j. packed picks the vector code
// (common/simd.h) where the build has it. Out of line, as render's loop is
// fastest without either copy inside it.
template <bool packed>
TONECAST_NOINLINE void Ay38910::write_fast_noise(int16_t* const* outs, const int* noisy, int noisy_count,
                                                 const int16_t* even, const int16_t* odd, int64_t t,
                                                 [[maybe_unused]] int64_t room)
{
    const uint32_t all = (1u << noise_lookahead) - 1;
    // Advance j flips the level after sample t + j.
    const uint32_t flips = (noise_shift ^ (noise_shift >> 1)) & all;
    // Flips before each sample, counted odd or even: a prefix parity.
    uint32_t parity = flips;
    parity ^= parity << 1;
    parity ^= parity << 2;
    parity ^= parity << 4;
    parity ^= parity << 8;
    parity = (parity << 1) & all;
    const uint32_t high = (noise_output ? ~parity : parity) & all;
    // The gate follows the noise only from its first flip on.
    const uint32_t lowest_flip = flips & (0u - flips);
    const uint32_t after_flip = ~(lowest_flip | (lowest_flip - 1)) & all;
    for (int n = 0; n < noisy_count; ++n) {
        const int c = noisy[n];
        const uint32_t open_before = (gate & (8 << c)) ? all : 0;
        const uint32_t heard = (after_flip & high) | (~after_flip & open_before);
        int16_t* out = outs[c] + t;
        const int16_t first = t & 1 ? odd[c] : even[c];
        const int16_t second = t & 1 ? even[c] : odd[c];
        // Masks rather than choices: the noise is as unpredictable as it
        // sounds, and a branch per sample would mostly guess wrong.
#if TONECAST_VECTORS
        if constexpr (packed) {
            // Eight samples to a register: each lane keeps the level where
            // its bit of heard is set.
            const Samples levels = {first, second, first, second, first, second, first, second};
            const int16_t bits = static_cast<int16_t>(heard);
            const Samples heard_lanes = {bits, bits, bits, bits, bits, bits, bits, bits};
            store_samples(out, levels & ((heard_lanes & low_lane_bits) != 0));
            const Samples later = levels & ((heard_lanes & high_lane_bits) != 0);
            if (room >= 2 * sample_lanes) {
                // The lanes past the 13 lie ahead, where the next runs write.
                store_samples(out + sample_lanes, later);
            } else {
                for (int j = sample_lanes; j < noise_lookahead; ++j)
                    out[j] = later[j - sample_lanes];
            }
            continue;
        }
#endif
        for (int j = 0; j < noise_lookahead; ++j) {
            const int16_t level = j & 1 ? second : first;
            out[j] = static_cast<int16_t>(level & (0 - static_cast<int>((heard >> j) & 1)));
        }
    }
    if (advance_noise_by(noise_shift, noise_output, noise_lookahead))
        gate = static_cast<uint8_t>(regs[mixer_register] | noise_output);
}

// The parts of render, inline: they share its registers.

TONECAST_INLINE void Ay38910::begin_render(RenderEvents& ev, NoisyChannels& noisy) const
{
    // Channels that cannot flip only need their counters brought forward at
    // the end, so they never interrupt a run. Nor do those that flip after
    // every sample (period 1): their output is held at its level for even
    // sample indices, and alternates (1 for them) flips it at odd ones.
    for (int c = 0; c < 3; ++c) {
        const ChannelState& ch = channels[c];
        ev.alternates[c] = ch.toggle && ch.period == 1 && ch.counter == 1;
        ev.tone_due[c] = ch.toggle && !ev.alternates[c] ? ch.counter - 1 : render_never;
    }

    // The noise register is advanced in batches that end at the next change
    // of the noise level.
    ev.noise_next = noise_step ? noise_counter - 1 : render_never;
    ev.noise_batch = advances_to_next_noise_change(noise_shift);
    ev.noise_due = noise_step ? ev.noise_next + int64_t{ev.noise_batch - 1} * noise_period : render_never;

    ev.env_ref = 0;
    ev.env_c = env_counter;
    ev.env_due = env_stopped ? render_never : (ev.env_c + 1) / 2 - 1;

    // Channels that hear the noise follow the gate between the other
    // events. The others are constant there: the mixer write that turned
    // their noise off also opened their gate bit for good.
    noisy.count = 0;
    for (int c = 0; c < 3; ++c)
        if (!(regs[mixer_register] & (8 << c)))
            noisy.index[noisy.count++] = c;
}

// Each channel's level at even and at odd sample indices over the segment;
// the channels deaf to the noise are filled with them at once.
TONECAST_INLINE void Ay38910::fill_steady_channels(const RenderEvents& ev, int16_t* const* outs, int64_t t,
                                                   int64_t segment_end, int64_t count, int16_t* even,
                                                   int16_t* odd) const
{
    for (int c = 0; c < 3; ++c) {
        even[c] = static_cast<int16_t>(channels[c].output * channels[c].amplitude);
        odd[c] = static_cast<int16_t>((channels[c].output ^ ev.alternates[c]) * channels[c].amplitude);
        if (regs[mixer_register] & (8 << c))
            fill_levels(outs[c], t, segment_end - t, count - t, even[c], odd[c]);
    }
}

// The noisy channels from t to the segment's end, run by run between noise
// level changes; returns the segment's end.
TONECAST_INLINE int64_t Ay38910::fill_noisy_channels(RenderEvents& ev, const NoisyChannels& noisy,
                                                     int16_t* const* outs, int64_t t, int64_t segment_end,
                                                     int64_t count, const int16_t* even, const int16_t* odd,
                                                     bool packed)
{
    for (;;) {
        // With noise period 1 the level changes about every other
        // sample: such stretches are written noise_lookahead samples
        // at a time, straight from the shift register's next outputs.
        if (noise_period == 1 && ev.noise_next == t && segment_end - t >= noise_lookahead && noisy.count > 0) {
            if (packed)
                write_fast_noise<true>(outs, noisy.index, noisy.count, even, odd, t, count - t);
            else
                write_fast_noise<false>(outs, noisy.index, noisy.count, even, odd, t, count - t);
            t += noise_lookahead;
            ev.noise_next = t;
            ev.noise_batch = advances_to_next_noise_change(noise_shift);
            ev.noise_due = ev.noise_next + ev.noise_batch - 1;
            continue;
        }
        const int64_t run_end = std::min(ev.noise_due + 1, segment_end);
        for (int n = 0; n < noisy.count; ++n) {
            const int c = noisy.index[n];
            const bool open = (gate & (8 << c)) != 0;
            fill_levels(outs[c], t, run_end - t, count - t, open ? even[c] : 0, open ? odd[c] : 0);
        }
        t = run_end;
        if (ev.noise_due >= segment_end)
            return t;
        advance_noise_batch(ev);
    }
}

// The batch of noise advances that ends at a level change.
TONECAST_INLINE void Ay38910::advance_noise_batch(RenderEvents& ev)
{
    // The gate only follows the noise once its level has changed (it stays
    // closed from power-on until then).
    if (advance_noise_by(noise_shift, noise_output, ev.noise_batch))
        gate = static_cast<uint8_t>(regs[mixer_register] | noise_output);
    ev.noise_next = ev.noise_due + noise_period;
    ev.noise_batch = advances_to_next_noise_change(noise_shift);
    ev.noise_due = ev.noise_next + int64_t{ev.noise_batch - 1} * noise_period;
}

TONECAST_INLINE void Ay38910::flip_tones(RenderEvents& ev, int64_t at)
{
    for (int c = 0; c < 3; ++c) {
        const bool flips = ev.tone_due[c] == at;
        channels[c].output = static_cast<uint8_t>(channels[c].output ^ flips);
        ev.tone_due[c] += flips ? channels[c].period : 0;
    }
}

// The envelope's step that falls after sample t - 1.
TONECAST_INLINE void Ay38910::step_envelope(RenderEvents& ev, int64_t t)
{
    ev.env_c -= 2 * (t - ev.env_ref);
    ev.env_ref = t;
    do {
        ev.env_c += env_period;
        --env_step;
    } while (ev.env_c <= 0);
    if (env_step < 0) {
        if (env_alternate)
            env_attack ^= 31;
        if (env_hold) {
            env_stopped = true;
            env_step = 0;
        } else {
            env_step &= 31;
        }
    }
    set_envelope_level(volume_table[env_attack ^ env_step]);
    ev.env_due = env_stopped ? render_never : ev.env_ref + (ev.env_c + 1) / 2 - 1;
}

// Brings every counter to the state after the last sample.
TONECAST_INLINE void Ay38910::finish_render(const RenderEvents& ev, int count)
{
    const int64_t last_sample = count - 1;
    for (int c = 0; c < 3; ++c) {
        ChannelState& ch = channels[c];
        if (ev.alternates[c]) {
            ch.output = static_cast<uint8_t>(ch.output ^ (count & 1));
            ch.counter = 1;
        } else if (ch.toggle) {
            ch.counter = static_cast<int32_t>(ev.tone_due[c] - last_sample);
        } else {
            const int64_t left = int64_t{ch.counter} - count;
            ch.counter = left > 0 ? static_cast<int32_t>(left)
                                  : static_cast<int32_t>(ch.period - (-left) % ch.period);
        }
    }
    if (noise_step) {
        // Advances due before the end that did not reach a level change.
        int64_t noise_next = ev.noise_next;
        while (noise_next <= last_sample) {
            if (advance_noise(noise_shift, noise_output))
                gate = static_cast<uint8_t>(regs[mixer_register] | noise_output);
            noise_next += noise_period;
        }
        noise_counter = static_cast<int32_t>(noise_next - last_sample);
    }
    env_counter = static_cast<int32_t>(env_stopped ? ev.env_c : ev.env_c - 2 * (count - ev.env_ref));
}

// Gives the samples and final state of the sample-by-sample loop (store the
// three samples, then step tones, noise and envelope), but jumps from one
// generator event to the next: between events a channel's output is
// constant, so whole runs are filled at once. Tone flips and envelope steps
// bound segments of all channels; within a segment only the channels that
// hear the noise change, at noise level changes. Times are sample indices
// within this call; an event "at t" acts after sample t is stored.
void Ay38910::render(int16_t* const* outputs, int count)
{
    if (count <= 0)
        return;
    const int64_t last_sample = count - 1;
    int16_t* const outs[3] = {outputs[0], outputs[1], outputs[2]};
    RenderEvents ev;
    NoisyChannels noisy;
    begin_render(ev, noisy);

    const bool packed = simd::level() != simd::Level::Plain;
    int64_t t = 0;
    for (;;) {
        const int64_t next =
            std::min(std::min(ev.tone_due[0], ev.tone_due[1]), std::min(ev.tone_due[2], ev.env_due));
        const int64_t segment_end = std::min(next, last_sample) + 1;
        int16_t even[3];
        int16_t odd[3];
        fill_steady_channels(ev, outs, t, segment_end, count, even, odd);
        t = fill_noisy_channels(ev, noisy, outs, t, segment_end, count, even, odd, packed);
        if (next > last_sample)
            break;
        t = next + 1;
        flip_tones(ev, next);
        if (ev.env_due == next)
            step_envelope(ev, t);
        if (t > last_sample)
            break;
    }
    finish_render(ev, count);
}

}  // namespace tonecast

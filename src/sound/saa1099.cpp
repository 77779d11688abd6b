/*
 * Turns register writes into output levels for two groups of three channels, left sides in the
 * first planes and right sides after them. Writes and envelope steps change the generators and
 * mark the cached levels in heard as stale. render refreshes that cache, fills every sample up to
 * the next audible change with one level, then has advance move all generators by the same number
 * of clocks. render_plain works one sample at a time straight from the registers. A write affects
 * only samples rendered after it, so those already due must be rendered first.
 */
#include "sound/saa1099.h"

#include <algorithm>
#include <cstring>

#include "sound/saa_noise.h"

namespace tonecast {

namespace {

// First register of each block: amplitudes and tone frequencies take one register per channel,
// octaves one per pair of channels, envelopes one per group of three.
const int amplitude_register = 0x00;
const int tone_register = 0x08;
const int octave_register = 0x10;
const int tone_enable_register = 0x14;
const int noise_enable_register = 0x15;
const int noise_clock_register = 0x16;
const int envelope_register = 0x18;
const int control_register = 0x1C;

const uint8_t sound_enable_bit = 0x01;
const uint8_t hold_tones_bit = 0x02;

const uint8_t envelope_eight_steps = 0x10;
const uint8_t envelope_mirrored = 0x01;

const int32_t divider_span = 1024; // the slowest fixed noise rate

// Longer runs would only risk overflowing the clock count.
const int longest_run = 1 << 16;

struct LevelTable {
    int16_t level[16][16]; // [amplitude][envelope level]
};

// Scales amplitude times envelope level so that 15 * 15 gives 16384. Adding 112, half of 225,
// rounds to nearest: 8 * 15 gives 8738.
constexpr LevelTable make_level_table()
{
    LevelTable table{};
    for (int a = 0; a < 16; ++a)
        for (int e = 0; e < 16; ++e)
            table.level[a][e] = static_cast<int16_t>((a * e * 16384 + 112) / 225);
    return table;
}

constexpr LevelTable level_table = make_level_table();

// Envelope level for channels without an envelope: the last column of the table, which leaves the
// amplitude at full scale.
const int no_envelope = 15;

// Runs are mostly a few samples long (the fastest noise steps every 4):
// four samples per store beat the setup of a general fill.
inline void fill_run(int16_t* out, int n, int16_t value)
{
    // Repeats the 16 bits four times: 0x4000 becomes 0x4000400040004000. The cast to unsigned
    // stops a negative value from spilling its sign into the upper copies.
    const uint64_t four = static_cast<uint16_t>(value) * 0x0001000100010001ull;
    int i = 0;
    for (; i + 4 <= n; i += 4)
        std::memcpy(out + i, &four, sizeof four);
    for (; i < n; ++i)
        out[i] = value;
}

// Tied to the two stores of four samples in the reduced render: raising it without adding stores
// would leave gaps in a run.
const int short_run = 8;

// Bits 1 to 3 of the envelope byte: 0x0A gives shape 5, the repeating triangle.
inline int envelope_shape(uint8_t control) { return (control >> 1) & 7; }

// A channel with both tone and noise sounds at half level, and only while both are high. With
// neither, it is silent unless an envelope is on, in which case the envelope's level itself goes
// out.
inline int16_t channel_level(int16_t full, bool tone_on, bool noise_on, bool tone_high, bool noise_high,
                             bool envelope_on)
{
    if (tone_on && noise_on)
        return tone_high && noise_high ? static_cast<int16_t>(full >> 1) : 0;
    if (tone_on)
        return tone_high ? full : 0;
    if (noise_on)
        return noise_high ? full : 0;
    return envelope_on ? full : 0;
}

} // namespace

// Shapes 0 and 1 are constant levels with no period to complete, so a byte written during them
// loads at once.
bool Saa1099::Envelope::in_period() const { return on() && !finished && envelope_shape(control) >= 2; }

// Within a period the byte waits for the period's end, and a second write before then replaces the
// first.
void Saa1099::Envelope::write(uint8_t value)
{
    if (in_period()) {
        pending = value;
        has_pending = true;
    } else {
        load(value);
    }
}

void Saa1099::Envelope::load(uint8_t value)
{
    control = value;
    has_pending = false;
    finished = false;
    position = 0;
}

// Returns true only when a waiting byte was loaded, which tells the caller that more than the
// level may have changed.
bool Saa1099::Envelope::step()
{
    if (!in_period())
        return false;
    const int shape = envelope_shape(control);
    // Triangles rise and fall over 32 positions, the other shapes take 16. Eight-step mode moves
    // two positions per clock, so it covers the same length in half the clocks.
    const int32_t length = shape == 4 || shape == 5 ? 32 : 16;
    position += (control & envelope_eight_steps) ? 2 : 1;
    if (position < length)
        return false;
    if (has_pending) {
        load(pending);
        return true;
    }
    // Odd shapes repeat; even ones run once and then stay finished until a new byte is loaded.
    if (shape & 1)
        position = 0;
    else
        finished = true;
    return false;
}

void Saa1099::Envelope::levels(int& left, int& right) const
{
    // A finished envelope keeps level 0, which mirroring turns into 15 on the right, before the
    // mask.
    int level = 0;
    if (!finished) {
        switch (envelope_shape(control)) {
        case 0: level = 0; break;
        case 1: level = 15; break;
        case 2: case 3: level = 15 - position; break;
        case 4: case 5: level = position < 16 ? position : 31 - position; break;
        default: level = position; break;
        }
    }
    // Eight-step mode drops the lowest bit after mirroring: at position 2 of a falling ramp the
    // level 13 goes out as 12 on the left and, mirrored, 2 on the right.
    const int mask = (control & envelope_eight_steps) ? 14 : 15;
    left = level & mask;
    right = ((control & envelope_mirrored) ? 15 - level : level) & mask;
}

Saa1099::Saa1099() { reset(); }

void Saa1099::reset()
{
    selected = 0;
    // Cleared before the loop below, because update_tone_period reads the registers.
    std::fill(regs, regs + 32, uint8_t{0});
    for (int c = 0; c < channel_count; ++c) {
        update_tone_period(c);
        tones[c].counter = tones[c].half_period;
        tones[c].high = 0;
    }
    for (Noise& n : noises)
        n = Noise{};
    for (Envelope& e : envelopes)
        e = Envelope{};
    divider = 0;
    tones_held = false;
    heard_stale = true;
}

// Selecting a register is also the clock of externally clocked envelopes, so selecting the same
// one again still steps them.
void Saa1099::select_register(int index)
{
    selected = index & 0x1F;
    for (int group = 0; group < 2; ++group)
        if (envelopes[group].external_clock())
            envelope_stepped(group, envelopes[group].step());
}

void Saa1099::write_register(int value)
{
    const uint8_t v = static_cast<uint8_t>(value);
    const int s = selected;
    // Players rewrite every register each frame, mostly unchanged; tone
    // frequencies and octaves are not in the runs' cache at all. Envelope
    // bytes restart a period even when repeated.
    const bool frequency = (s >= tone_register && s < tone_register + channel_count) ||
                           (s >= octave_register && s < octave_register + channel_count / 2);
    if (!frequency && (regs[s] != v || s == envelope_register || s == envelope_register + 1))
        heard_stale = true;
    // Stored before the updates below, which read the new value back from regs.
    regs[s] = v;
    if (s >= tone_register && s < tone_register + channel_count) {
        update_tone_period(s - tone_register);
    } else if (s >= octave_register && s < octave_register + channel_count / 2) {
        // One octave register serves two channels, the even one in its low nibble and the odd one
        // in its high nibble.
        update_tone_period(2 * (s - octave_register));
        update_tone_period(2 * (s - octave_register) + 1);
    } else if (s == envelope_register || s == envelope_register + 1) {
        envelopes[s - envelope_register].write(v);
    } else if (s == control_register) {
        write_control(v);
    }
}

// Leaves the counter alone, so a new frequency starts at the tone's next edge. The result runs
// from 130816 clocks (n 0, octave 0) down to 512 (n 255, octave 7); it is never 0, and advance
// divides by it.
void Saa1099::update_tone_period(int channel)
{
    const int n = regs[tone_register + channel];
    const int octave = (regs[octave_register + channel / 2] >> (4 * (channel & 1))) & 7;
    tones[channel].half_period = ((511 - n) * 256) >> octave;
}

void Saa1099::write_control(uint8_t value)
{
    const bool hold = (value & hold_tones_bit) != 0;
    // Counters are reloaded on release as well as on hold, so all tones start together with a full
    // half period, including any frequency written while they were held.
    if (hold || tones_held) {
        for (Tone& t : tones) {
            t.counter = t.half_period;
            if (hold)
                t.high = 0;
        }
    }
    tones_held = hold;
}

void Saa1099::current_levels(int16_t* levels) const
{
    for (int c = 0; c < channel_count; ++c)
        channel_sides(c, tones[c].high != 0, noises[c / 3].bit != 0, levels[c], levels[channel_count + c]);
}

// The low nibble of the amplitude register is the left side, the high nibble the right. Only the
// third channel of a group can take the envelope.
void Saa1099::channel_sides(int c, bool tone_high, bool noise_high, int16_t& left, int16_t& right) const
{
    if (!(regs[control_register] & sound_enable_bit)) {
        left = right = 0;
        return;
    }
    const int group = c / 3;
    const bool tone_on = (regs[tone_enable_register] >> c) & 1;
    const bool noise_on = (regs[noise_enable_register] >> c) & 1;
    const bool envelope_on = c % 3 == 2 && envelopes[group].on();
    int e_left = no_envelope;
    int e_right = no_envelope;
    if (envelope_on)
        envelopes[group].levels(e_left, e_right);
    const int amplitude = regs[amplitude_register + c];
    left = channel_level(level_table.level[amplitude & 15][e_left], tone_on, noise_on, tone_high, noise_high,
                         envelope_on);
    right = channel_level(level_table.level[amplitude >> 4][e_right], tone_on, noise_on, tone_high, noise_high,
                          envelope_on);
}

// A loaded byte can switch the envelope or its clock source and so change which tones are heard,
// which needs a full rebuild. A plain step alters only the levels of the group's third channel.
void Saa1099::envelope_stepped(int group, bool loaded)
{
    if (loaded)
        heard_stale = true;
    else
        enveloped_stale = static_cast<uint8_t>(enveloped_stale | 1 << group);
}

void Saa1099::rebuild_enveloped(int group)
{
    const int c = 3 * group + 2;
    // Bit 0 of state is the tone, bit 1 the noise; heard_levels builds its index the same way.
    for (int state = 0; state < 4; ++state)
        channel_sides(c, (state & 1) != 0, (state >> 1) != 0, heard.left[c][state], heard.right[c][state]);
}

void Saa1099::rebuild_heard()
{
    for (int c = 0; c < channel_count; ++c)
        for (int state = 0; state < 4; ++state)
            channel_sides(c, (state & 1) != 0, (state >> 1) != 0, heard.left[c][state], heard.right[c][state]);
    heard.tones = 0;
    for (int c = 0; c < channel_count; ++c)
        if (tone_heard(c))
            heard.tones = static_cast<uint8_t>(heard.tones | 1 << c);
    for (int group = 0; group < 2; ++group) {
        // Group 0 uses the low nibble, group 1 the high one. Index 3 means the noise is clocked by
        // a tone, whose edges are already events, so its rate is 0 here, as for noise nobody
        // hears.
        const int rate_index = (regs[noise_clock_register] >> (4 * group)) & 3;
        heard.noise_rate[group] = rate_index < 3 && noise_heard(group) ? 256 << rate_index : 0;
    }
    heard_stale = false;
    enveloped_stale = 0;
}

// Before each run: what the writes and envelope steps since the last one
// changed.
void Saa1099::refresh_heard()
{
    if (heard_stale) {
        rebuild_heard();
        return;
    }
    for (int group = 0; group < 2; ++group)
        if ((enveloped_stale >> group) & 1)
            rebuild_enveloped(group);
    enveloped_stale = 0;
}

void Saa1099::heard_levels(int16_t* levels) const
{
    for (int c = 0; c < channel_count; ++c) {
        const int state = tones[c].high | noises[c / 3].bit << 1;
        levels[c] = heard.left[c][state];
        levels[channel_count + c] = heard.right[c][state];
    }
}

// Needs a refreshed cache. The result is capped at the longest run, so silence also ends in an
// event.
int32_t Saa1099::clocks_to_next_heard_event() const
{
    int32_t next = longest_run * clocks_per_sample;
    if (!tones_held)
        for (int c = 0; c < channel_count; ++c)
            if ((heard.tones >> c) & 1)
                next = std::min(next, tones[c].counter);
    // A noise step that feeds the bit already out changes nothing heard.
    for (int group = 0; group < 2; ++group) {
        const int32_t rate = heard.noise_rate[group];
        if (rate != 0) {
            const int kept = saa_noise::steps_keeping_bit(noises[group].shift, noises[group].bit);
            // The mask works because rates are powers of two. With divider 300 and rate 256 the
            // next step is 212 clocks away; if two steps keep the bit, the event is at 212 + 512 =
            // 724.
            next = std::min(next, rate - (divider & (rate - 1)) + kept * rate);
        }
    }
    return next;
}

// Only changes that reach an output end a run: advance keeps every
// generator exact over any run, so an edge that nothing hears (a tone that
// is off, noise that no channel takes, anything while the sound is off)
// need not be one.
bool Saa1099::noise_heard(int group) const
{
    return (regs[control_register] & sound_enable_bit) && ((regs[noise_enable_register] >> (3 * group)) & 7) != 0;
}

// A tone counts as heard when it is mixed in, when it clocks a noise that is heard (first of the
// group), or when it clocks the envelope (second of the group).
bool Saa1099::tone_heard(int channel) const
{
    const int group = channel / 3;
    if (!(regs[control_register] & sound_enable_bit))
        return false;
    if ((regs[tone_enable_register] >> channel) & 1)
        return true;
    if (channel % 3 == 0 && ((regs[noise_clock_register] >> (4 * group)) & 3) == 3 && noise_heard(group))
        return true;
    return channel % 3 == 1 && envelopes[group].on() && !envelopes[group].external_clock();
}

// Works from the registers instead of the cache and takes every step of a heard fixed-rate noise
// as an event, even one that repeats the bit.
int32_t Saa1099::clocks_to_next_event() const
{
    int32_t next = longest_run * clocks_per_sample;
    if (!tones_held)
        for (int c = 0; c < channel_count; ++c)
            if (tone_heard(c))
                next = std::min(next, tones[c].counter);
    for (int group = 0; group < 2; ++group) {
        const int rate_index = (regs[noise_clock_register] >> (4 * group)) & 3;
        if (rate_index < 3 && noise_heard(group)) {
            const int32_t rate = 256 << rate_index;
            next = std::min(next, rate - divider % rate);
        }
    }
    return next;
}

// Tone-clocked noise steps on both rising and falling edges.
void Saa1099::advance_noise(int group, int32_t clocks, int tone_edges)
{
    const int rate_index = (regs[noise_clock_register] >> (4 * group)) & 3;
    int steps = tone_edges;
    if (rate_index < 3) {
        // Rates of 256 << rate_index clocks; the counts are never negative.
        const int shift = 8 + rate_index;
        // Counts the multiples of the rate passed: from divider 1000, 64 clocks at rate 256 give 4
        // - 3 = 1 step. The divider must still hold its value from before the run.
        steps = ((divider + clocks) >> shift) - (divider >> shift);
    }
    saa_noise::advance(noises[group].shift, noises[group].bit, steps);
}

void Saa1099::advance(int32_t clocks)
{
    int edges[channel_count] = {};
    int rising[channel_count] = {};
    // Held tones make no edges, so whatever they clock stands still, while the divider and
    // fixed-rate noise go on.
    if (!tones_held) {
        for (int c = 0; c < channel_count; ++c) {
            Tone& t = tones[c];
            t.counter -= clocks;
            if (t.counter > 0)
                continue;
            // Edges at counter, counter + half_period, ... up to 0; one in
            // the common short run, no loop over them in a long one.
            const int32_t n = t.counter + t.half_period > 0 ? 1 : -t.counter / t.half_period + 1;
            // Leaves the counter above 0. With counter 100, half period 512 and 1200 clocks, the
            // edges fall at 100, 612 and 1124: n is 3 and the counter ends at 436. A low tone then
            // has two rising edges, a high one has one.
            t.counter += n * t.half_period;
            edges[c] = n;
            rising[c] = (n + (t.high ^ 1)) >> 1; // every other edge, from the first if low
            t.high = static_cast<uint8_t>(t.high ^ (n & 1));
        }
    }
    for (int group = 0; group < 2; ++group) {
        advance_noise(group, clocks, edges[3 * group]);
        Envelope& e = envelopes[group];
        // The clock source is checked again on each edge, since a step may load a waiting byte.
        for (int k = 0; k < rising[3 * group + 1]; ++k)
            if (!e.external_clock())
                envelope_stepped(group, e.step());
    }
    // Updated last, after both noise groups have used the old value. The span is a multiple of
    // every fixed rate, so wrapping loses no step.
    divider = (divider + clocks) & (divider_span - 1);
}

// Each sample takes the levels at its start; the clocks it spans show from the next sample on.
void Saa1099::render_plain(int16_t* const* outputs, int count)
{
    int16_t levels[2 * channel_count];
    for (int i = 0; i < count; ++i) {
        current_levels(levels);
        for (int p = 0; p < 2 * channel_count; ++p)
            outputs[p][i] = levels[p];
        advance(clocks_per_sample);
    }
}

// Between events every plane is constant, so each run is filled at once; the
// state after a run is the same as after that many single samples.
void Saa1099::render(int16_t* const* outputs, int count)
{
    int16_t levels[2 * channel_count];
    int done = 0;
    while (done < count) {
        // Checked on every pass, because the advance that ends a run may have stepped an envelope.
        if (heard_stale || enveloped_stale)
            refresh_heard();
        const int32_t clocks = clocks_to_next_heard_event();
        // Samples up to and including the one whose span holds the event.
        const int run = std::min(count - done, (clocks + clocks_per_sample - 1) / clocks_per_sample);
        heard_levels(levels);
        for (int p = 0; p < 2 * channel_count; ++p)
            std::fill(outputs[p] + done, outputs[p] + done + run, levels[p]);
        advance(run * clocks_per_sample);
        done += run;
    }
}

// Same runs as the other render, but the channel sides are reduced to the planes once per run, not
// per sample.
void Saa1099::render(int16_t* const* outputs, int count, const SaaPlanes& planes)
{
    const int outputs_used = planes.count();
    int16_t* out[SaaPlanes::max_planes];
    std::copy(outputs, outputs + outputs_used, out);
    int16_t levels[2 * channel_count];
    int16_t reduced[SaaPlanes::max_planes];
    int done = 0;
    while (done < count) {
        if (heard_stale || enveloped_stale)
            refresh_heard();
        const int32_t clocks = clocks_to_next_heard_event();
        const int run = std::min(count - done, (clocks + clocks_per_sample - 1) / clocks_per_sample);
        heard_levels(levels);
        planes.reduce(levels, reduced);
        // With 10 samples left and a run of 3, eight are stored and the next run overwrites from
        // the fourth. Then 7 are left, too few for the wide store, so fill_run writes the exact
        // count.
        if (run <= short_run && count - done >= short_run) {
            // Eight samples whatever the run: those beyond it are written
            // again by the next runs, and all lie within the block.
            for (int p = 0; p < outputs_used; ++p) {
                const uint64_t four = static_cast<uint16_t>(reduced[p]) * 0x0001000100010001ull;
                std::memcpy(out[p] + done, &four, sizeof four);
                std::memcpy(out[p] + done + 4, &four, sizeof four);
            }
        } else {
            for (int p = 0; p < outputs_used; ++p)
                fill_run(out[p] + done, run, reduced[p]);
        }
        advance(run * clocks_per_sample);
        done += run;
    }
}

} // namespace tonecast

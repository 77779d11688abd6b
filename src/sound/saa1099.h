#pragma once

#include <cstdint>

#include "sound/saa_planes.h"

// Philips SAA1099 (the SAM Coupé's sound chip): six tone channels in two
// groups of three, a noise generator and an envelope generator per group,
// each channel with its own left and right amplitude.
//
// Choices where the chip's documentation is silent or vague (this is the
// only place that states them):
// - Samples: one every clocks_per_sample = 64 chip clocks (125 kHz at
//   8 MHz). The shortest tone half period (512 clocks) is then 8 samples and
//   the fastest noise step (256 clocks) 4, and every fixed noise rate falls on
//   sample boundaries; the output's band (at most 24 kHz at 48 kHz) is far
//   below the 62.5 kHz that this rate holds, and half the rate halves the
//   samples that the path mixes and resamples. Generators count chip clocks and a sample shows the
//   state at its start, so an edge shows from the first sample at or after
//   its time and pitch is exact on average.
// - Tone: half period (511 - N) * 256 >> octave clocks. A new N or octave is
//   taken when the current half period ends. Tones start low after reset().
// - Noise: a 23-bit Fibonacci shift register with taps 23 and 18
//   (x^23 + x^18 + 1, maximal length, period 2^23 - 1), seeded with 1: each
//   step shifts left and feeds in bit 22 xor bit 17, and the bit fed in is the
//   noise output (0 until the first step). Fixed rates 0, 1, 2 step when the
//   chip's clock count since reset() passes a multiple of 256, 512 or 1024
//   clocks (one divider chain for both generators, so a rate change applies
//   from the next multiple of the new rate); rate 3 steps on both edges of
//   tone generator 0 or 3.
// - Levels: a side at amplitude a (0..15) with envelope level e (0..15, 15
//   without envelope) gives round(a * e * 16384 / 225) = (a * e * 16384 + 112)
//   / 225, so amplitude 15 without envelope is 16384 (the AY's volume 15) and
//   plain amplitudes are round(a * 16384 / 15). The value is never an exact
//   half, so the rounding is unambiguous.
// - Mixing: tone only, the level while the tone is high; noise only, the level
//   while the noise bit is 1; both, half the level (level >> 1) while the tone
//   is high and the noise bit is 1, else 0; neither, 0, except channels 2 and 5
//   with their envelope on, which give the level itself.
// - Envelope: steps on each rising (low to high) edge of tone generator 1 or
//   4, or on each select_register (address port write) when bit 5 is set. A
//   period is 16 steps for decay and attack, 32 for the triangle (rising
//   first); in 8-step resolution each step moves 2 levels, so the period
//   takes half the steps, and bit 0 of the level is dropped on both sides
//   (decay 14, 12, .. 0). The mirrored right side gets 15 - level before that
//   bit is dropped. One-shot shapes hold level 0 after their period (15 on a
//   mirrored right side). Shapes 0 and 1 (zero, maximum) and finished
//   one-shots are not in a period.
// - Control byte: written while the envelope is on and in a period, the byte
//   (all of it, the on bit too) waits for that period's end, where the last
//   byte written is loaded; otherwise it is loaded at once. Loading starts a
//   new period at its first step, even for the byte already in force.
// - 0x1C bit 0 clear mutes every output; the generators keep running. After
//   reset() every register is 0, so the chip starts muted.
// - 0x1C bit 1: setting it puts every tone generator low at the start of a
//   half period and holds it there; clearing it starts them all together, each
//   with a full half period of its current N and octave. Fixed-rate noise and
//   externally clocked envelopes keep running; anything clocked by a tone
//   stops with it.
namespace tonecast {

class Saa1099Probe;

// The chip keeps no time of its own: the host renders the samples due before
// each write to either port, since an address port write clocks externally
// driven envelopes. Registers cannot be read.
class Saa1099 {
public:
    static constexpr double clock = 8000000.0; // Hz
    static constexpr int clocks_per_sample = 64;
    static constexpr double sample_rate = clock / clocks_per_sample;
    static constexpr int channel_count = 6;
    static constexpr int register_count = 32;

    Saa1099();

    void reset();
    // The address port (5 bits); also one step of externally clocked envelopes.
    void select_register(int index);
    // The data port: a write to the selected register.
    void write_register(int value);
    // Writes count samples into 12 planes: outputs[c] is channel c's left
    // side, outputs[6 + c] its right side (c = 0..5), each 0..16384.
    void render(int16_t* const* outputs, int count);
    // The same samples reduced to planes.count() planes: each run's twelve
    // values are reduced once and filled into the few planes.
    void render(int16_t* const* outputs, int count, const SaaPlanes& planes);
    // The register file as written (for the frame hash of song ends).
    const uint8_t* get_registers() const { return regs; }

private:
    friend class Saa1099Probe; // the tests compare render with render_plain

    struct Tone {
        int32_t half_period = 0; // clocks, for the next half period
        int32_t counter = 0;     // clocks until the next edge
        uint8_t high = 0;
    };

    struct Noise {
        uint32_t shift = 1;
        uint8_t bit = 0;
    };

    struct Envelope {
        uint8_t control = 0; // the byte in force
        uint8_t pending = 0;
        bool has_pending = false;
        bool finished = false; // a one-shot shape after its period
        int32_t position = 0;  // levels moved in the current period

        bool on() const { return (control & 0x80) != 0; }
        bool external_clock() const { return (control & 0x20) != 0; }
        bool in_period() const;
        void write(uint8_t value);
        void load(uint8_t value);
        // Tells whether the step loaded a waiting control byte.
        bool step();
        // The envelope levels (0..15) reaching the left and right multipliers.
        void levels(int& left, int& right) const;
    };

    // What the runs read instead of the registers: each side's level for
    // the four states of its tone and noise, and what ends a run. Rebuilt
    // whenever a register is written or an envelope steps.
    struct Heard {
        int16_t left[channel_count][4]; // [channel][tone high | noise bit << 1]
        int16_t right[channel_count][4];
        uint8_t tones = 0;              // bit c: tone c's edges end runs
        int32_t noise_rate[2] = {};     // a heard fixed noise rate, else 0
    };

    // The plain path: one sample at a time, from the registers.
    void render_plain(int16_t* const* outputs, int count);
    // Every plane's current value, into levels[0..11].
    void current_levels(int16_t* levels) const;
    // One channel's two sides for the given tone and noise states.
    void channel_sides(int channel, bool tone_high, bool noise_high, int16_t& left, int16_t& right) const;
    // The same from the cache.
    void heard_levels(int16_t* levels) const;
    void rebuild_heard();
    void refresh_heard();
    // After an envelope step that loaded nothing, only the group's third
    // channel hears it.
    void rebuild_enveloped(int group);
    void envelope_stepped(int group, bool loaded);
    // Chip clocks until the next change of state, at least 1.
    int32_t clocks_to_next_event() const;
    // The same from the cache.
    int32_t clocks_to_next_heard_event() const;
    bool noise_heard(int group) const;
    bool tone_heard(int channel) const;
    void advance(int32_t clocks);
    void advance_noise(int group, int32_t clocks, int tone_edges);
    void update_tone_period(int channel);
    void write_control(uint8_t value);

    int selected = 0;
    uint8_t regs[32] = {};
    Tone tones[channel_count];
    Noise noises[2];
    Envelope envelopes[2];
    int32_t divider = 0; // chip clocks since reset, modulo 1024
    bool tones_held = false;
    Heard heard;
    bool heard_stale = true;
    uint8_t enveloped_stale = 0; // bit g: group g's third channel, after envelope steps
};

} // namespace tonecast

#include "sound/saa1099.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sound/ay38910.h"

namespace tonecast {

// Reaches the one-sample-at-a-time path that render must match.
class Saa1099Probe {
public:
    static void render_plain(Saa1099& chip, int16_t* const* outputs, int count)
    {
        chip.render_plain(outputs, count);
    }
};

namespace {

const int amplitude_reg = 0x00;
const int tone_reg = 0x08;
const int octave_reg = 0x10;
const int tone_enable_reg = 0x14;
const int noise_enable_reg = 0x15;
const int noise_clock_reg = 0x16;
const int envelope_reg = 0x18;
const int control_reg = 0x1C;

const int sound_on = 0x01;
const int hold_tones = 0x02;

const int env_on = 0x80;
const int env_external = 0x20;
const int env_eight = 0x10;
const int env_mirror = 0x01;

void write(Saa1099& chip, int reg, int value)
{
    chip.select_register(reg);
    chip.write_register(value);
}

struct Rendered {
    std::vector<int16_t> plane[12];
    const std::vector<int16_t>& left(int c) const { return plane[c]; }
    const std::vector<int16_t>& right(int c) const { return plane[6 + c]; }
};

// The first sample that shows an edge at this chip clock.
int sample_at(int clock) { return (clock + Saa1099::clocks_per_sample - 1) / Saa1099::clocks_per_sample; }

Rendered render(Saa1099& chip, int n, bool plain = false)
{
    Rendered r;
    int16_t* outs[12];
    for (int p = 0; p < 12; ++p) {
        r.plane[p].assign(static_cast<size_t>(n), -1);
        outs[p] = r.plane[p].data();
    }
    if (plain)
        tonecast::Saa1099Probe::render_plain(chip, outs, n);
    else
        chip.render(outs, n);
    return r;
}

// The stated level: round(a * e * 16384 / 225), e = 15 without envelope.
int level(int amplitude, int envelope = 15)
{
    return static_cast<int>(std::lround(amplitude * envelope * 16384.0 / 225.0));
}

// Sets N and octave of one channel; other_octave is that of the channel
// sharing its octave register.
void set_pitch(Saa1099& chip, int channel, int octave, int n, int other_octave = 0)
{
    write(chip, tone_reg + channel, n);
    const int low = channel & 1 ? other_octave : octave;
    const int high = channel & 1 ? octave : other_octave;
    write(chip, octave_reg + channel / 2, low | high << 4);
}

// Holds and releases the tone generators, so that they start together now
// with their current N and octave.
void restart_tones(Saa1099& chip)
{
    write(chip, control_reg, sound_on | hold_tones);
    write(chip, control_reg, sound_on);
}

// Sample indices where the plane rises from 0.
std::vector<int> rising_edges(const std::vector<int16_t>& plane)
{
    std::vector<int> edges;
    for (size_t i = 1; i < plane.size(); ++i)
        if (plane[i - 1] == 0 && plane[i] != 0)
            edges.push_back(static_cast<int>(i));
    return edges;
}

// The noise bit stream as a recurrence: x[22] holds the seed's 1, and the
// k-th step outputs x[22 + k], with x[n] = x[n - 23] ^ x[n - 18].
std::vector<int> noise_model(int steps)
{
    std::vector<int> x(23, 0);
    x[22] = 1;
    for (int k = 1; k <= steps; ++k)
        x.push_back(x[x.size() - 23] ^ x[x.size() - 18]);
    return x;
}

int noise_after(const std::vector<int>& x, int steps) { return steps == 0 ? 0 : x[22 + steps]; }

// ---------------------------------------------------------------- pitch

struct PitchCase {
    int channel;
    int octave;
    int n;
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const PitchCase& c, std::ostream* out)
{
    *out << "channel " << c.channel << ", octave " << c.octave << ", N " << c.n;
}

class Saa1099Pitch : public testing::TestWithParam<PitchCase> {};

// Over many periods the rising edges stay within one sample of the exact
// times given by the formula, so pitch is exact on average.
TEST_P(Saa1099Pitch, RisingEdgesFollowTheFormula)
{
    const PitchCase pc = GetParam();
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    write(chip, amplitude_reg + pc.channel, 0xFF);
    write(chip, tone_enable_reg, 1 << pc.channel);
    set_pitch(chip, pc.channel, pc.octave, pc.n);
    restart_tones(chip);

    const double f = Saa1099::clock * std::pow(2.0, pc.octave) / (512.0 * (511 - pc.n));
    const double period = Saa1099::clock / f; // chip clocks
    const int periods = 60;
    const int n = static_cast<int>(periods * period / Saa1099::clocks_per_sample) + 100;
    const Rendered r = render(chip, n);
    EXPECT_EQ(r.left(pc.channel), r.right(pc.channel));
    const std::vector<int> edges = rising_edges(r.left(pc.channel));
    ASSERT_GE(edges.size(), static_cast<size_t>(periods));
    // The first rise ends the first (low) half period.
    EXPECT_NEAR(edges[0] * double{Saa1099::clocks_per_sample}, period / 2, Saa1099::clocks_per_sample);
    for (size_t k = 1; k < edges.size(); ++k) {
        const double error = (edges[k] - edges[0]) * double{Saa1099::clocks_per_sample} - k * period;
        ASSERT_LT(std::fabs(error), Saa1099::clocks_per_sample) << "edge " << k;
    }
    const double seconds = (edges.back() - edges[0]) / Saa1099::sample_rate;
    EXPECT_NEAR((edges.size() - 1) / seconds, f, f * 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Saa1099, Saa1099Pitch,
                         testing::Values(PitchCase{0, 0, 0}, PitchCase{1, 1, 250}, PitchCase{2, 2, 100},
                                         PitchCase{3, 3, 255}, PitchCase{4, 4, 17}, PitchCase{5, 5, 200},
                                         PitchCase{0, 6, 1}, PitchCase{3, 7, 255}, PitchCase{1, 7, 0}));

// Sample indices where the plane turns on or off.
std::vector<int> transitions(const std::vector<int16_t>& plane)
{
    std::vector<int> at;
    for (size_t i = 1; i < plane.size(); ++i)
        if ((plane[i - 1] == 0) != (plane[i] == 0))
            at.push_back(static_cast<int>(i));
    return at;
}

// A new N, longer or shorter, leaves the running half period alone.
TEST(Saa1099Tone, NewValuesWaitForTheEndOfTheHalfPeriod)
{
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    write(chip, amplitude_reg, 0x0F);
    write(chip, tone_enable_reg, 0x01);
    set_pitch(chip, 0, 7, 255); // half period 512 clocks
    restart_tones(chip);
    std::vector<int16_t> plane = render(chip, 1792 / Saa1099::clocks_per_sample).left(0);
    set_pitch(chip, 0, 7, 0); // half period 1022 clocks, from clock 2048 on
    const std::vector<int16_t> longer = render(chip, 1408 / Saa1099::clocks_per_sample).left(0);
    plane.insert(plane.end(), longer.begin(), longer.end());
    set_pitch(chip, 0, 7, 255); // at clock 3200, within the half from 3070 to 4092
    const std::vector<int16_t> shorter = render(chip, 1920 / Saa1099::clocks_per_sample).left(0);
    plane.insert(plane.end(), shorter.begin(), shorter.end());
    // Edges at clocks 512, 1024, 1536, 2048, then 3070, 4092, then 4604:
    // each on the first sample at or after it.
    std::vector<int> expected;
    for (int clock : {512, 1024, 1536, 2048, 3070, 4092, 4604})
        expected.push_back(sample_at(clock));
    EXPECT_EQ(transitions(plane), expected);
}

// ---------------------------------------------------------------- levels

TEST(Saa1099Level, EachSideFollowsItsNibbleLinearly)
{
    for (int a = 0; a < 16; ++a) {
        SCOPED_TRACE("amplitude " + std::to_string(a));
        Saa1099 chip;
        write(chip, control_reg, sound_on);
        write(chip, tone_enable_reg, 0x3F);
        const int c = a % 6;
        for (int ch = 0; ch < 6; ++ch) {
            set_pitch(chip, ch, 7, 255, 7);
            write(chip, amplitude_reg + ch, ch == c ? a | (15 - a) << 4 : 0);
        }
        restart_tones(chip);
        const Rendered r = render(chip, sample_at(2048)); // high from clock 512 to 1024
        const int high = sample_at(768);
        const int expected_left = static_cast<int>(std::lround(a * 16384.0 / 15.0));
        const int expected_right = static_cast<int>(std::lround((15 - a) * 16384.0 / 15.0));
        EXPECT_EQ(r.left(c)[0], 0);
        EXPECT_EQ(r.left(c)[high], expected_left);
        EXPECT_EQ(r.right(c)[high], expected_right);
        for (int ch = 0; ch < 6; ++ch) {
            if (ch != c) {
                EXPECT_EQ(r.left(ch)[high] + r.right(ch)[high], 0) << "channel " << ch;
            }
        }
    }
}

TEST(Saa1099Level, FullAmplitudeMatchesTheAyAtVolumeFifteen)
{
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    write(chip, tone_enable_reg, 0x01);
    write(chip, amplitude_reg, 0xFF);
    set_pitch(chip, 0, 7, 255);
    restart_tones(chip);
    const Rendered r = render(chip, sample_at(1024));
    EXPECT_EQ(r.left(0)[sample_at(512)], Ay38910::get_volume_table()[31]);
    EXPECT_EQ(r.right(0)[sample_at(512)], Ay38910::get_volume_table()[31]);
}

// Channels 0 to 5 all busy: tones, noise, both envelopes.
void busy(Saa1099& chip)
{
    for (int c = 0; c < 6; ++c) {
        write(chip, amplitude_reg + c, 0x9F - c);
        set_pitch(chip, c, c + 1, 40 * c, c + 2);
    }
    write(chip, tone_enable_reg, 0x2F);
    write(chip, noise_enable_reg, 0x1A);
    write(chip, noise_clock_reg, 0x31);
    write(chip, envelope_reg, env_on | 5 << 1);
    write(chip, envelope_reg + 1, env_on | 3 << 1 | env_mirror);
}

bool all_zero(const Rendered& r)
{
    for (const std::vector<int16_t>& p : r.plane)
        for (int16_t v : p)
            if (v != 0)
                return false;
    return true;
}

TEST(Saa1099Enable, ClearBitMutesEveryPlaneWhileTheGeneratorsRun)
{
    Saa1099 muted;
    Saa1099 playing;
    busy(muted); // after construction 0x1C is 0: muted
    busy(playing);
    write(playing, control_reg, sound_on);
    EXPECT_TRUE(all_zero(render(muted, 30000)));
    render(playing, 30000);
    write(muted, control_reg, sound_on);
    const Rendered a = render(muted, 30000);
    const Rendered b = render(playing, 30000);
    EXPECT_FALSE(all_zero(a));
    for (int p = 0; p < 12; ++p)
        EXPECT_EQ(a.plane[p], b.plane[p]) << "plane " << p;

    write(muted, control_reg, 0x00);
    EXPECT_TRUE(all_zero(render(muted, 30000)));
}

TEST(Saa1099Reset, ResetReturnsToThePowerOnState)
{
    Saa1099 used;
    busy(used);
    write(used, control_reg, sound_on);
    render(used, 12345);
    used.reset();
    Saa1099 fresh;
    EXPECT_TRUE(all_zero(render(used, 100)));
    render(fresh, 100);
    busy(used);
    busy(fresh);
    write(used, control_reg, sound_on);
    write(fresh, control_reg, sound_on);
    const Rendered a = render(used, 40000);
    const Rendered b = render(fresh, 40000);
    for (int p = 0; p < 12; ++p)
        EXPECT_EQ(a.plane[p], b.plane[p]) << "plane " << p;
}

TEST(Saa1099Reset, HoldBitStopsTonesAndReleasesThemTogether)
{
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    write(chip, tone_enable_reg, 0x03);
    write(chip, amplitude_reg, 0xFF);
    write(chip, amplitude_reg + 1, 0xFF);
    set_pitch(chip, 0, 5, 100, 5);
    write(chip, tone_reg + 1, 37); // channel 1 starts at another pitch...
    render(chip, 10000);
    write(chip, tone_reg + 1, 100); // ...then joins channel 0's, out of phase
    const Rendered apart = render(chip, 3000);
    ASSERT_NE(apart.left(0), apart.left(1));

    write(chip, control_reg, sound_on | hold_tones);
    EXPECT_TRUE(all_zero(render(chip, 5000)));
    write(chip, tone_reg, 200); // taken on release, though no half period ended
    write(chip, tone_reg + 1, 200);
    EXPECT_TRUE(all_zero(render(chip, 100)));
    write(chip, control_reg, sound_on);
    const Rendered together = render(chip, 3000);
    EXPECT_EQ(together.left(0), together.left(1));
    // Half period (511 - 200) * 256 / 32 = 2488 clocks to the first rise.
    const std::vector<int> edges = rising_edges(together.left(0));
    ASSERT_FALSE(edges.empty());
    EXPECT_EQ(edges[0], sample_at(2488));
}

// ---------------------------------------------------------------- noise

TEST(Saa1099Noise, TheRegisterHasMaximalLength)
{
    // The register as the model's recurrence, packed: period 2^23 - 1.
    const uint32_t seed = 1;
    uint32_t s = seed;
    uint32_t period = 0;
    do {
        s = ((s << 1) | (((s >> 22) ^ (s >> 17)) & 1)) & 0x7FFFFF;
        ++period;
    } while (s != seed && period < (1u << 24));
    EXPECT_EQ(period, (1u << 23) - 1);
}

struct NoiseRateCase {
    int rate0; // register 0x16 bits 1-0
    int rate1; // bits 5-4
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const NoiseRateCase& c, std::ostream* out)
{
    *out << "rates " << c.rate0 << " and " << c.rate1;
}

class Saa1099NoiseRate : public testing::TestWithParam<NoiseRateCase> {};

// Noise alone: the channel follows the model's bits, one step per 256, 512
// or 1024 clocks; channels without noise stay silent.
TEST_P(Saa1099NoiseRate, FixedRatesStepTheModel)
{
    const NoiseRateCase nc = GetParam();
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    for (int c = 0; c < 6; ++c)
        write(chip, amplitude_reg + c, 0xF8);
    write(chip, noise_enable_reg, 0x09); // channels 0 and 3
    write(chip, noise_clock_reg, nc.rate0 | nc.rate1 << 4);
    const int n = 300 * (1024 / Saa1099::clocks_per_sample);
    const Rendered r = render(chip, n);
    const std::vector<int> x = noise_model(n);
    const int rates[2] = {256 << nc.rate0, 256 << nc.rate1};
    for (int g = 0; g < 2; ++g) {
        const int c = 3 * g;
        for (int j = 0; j < n; ++j) {
            const int bit = noise_after(x, j * Saa1099::clocks_per_sample / rates[g]);
            ASSERT_EQ(r.left(c)[j], bit * level(8)) << "channel " << c << " sample " << j;
            ASSERT_EQ(r.right(c)[j], bit * level(15)) << "channel " << c << " sample " << j;
        }
    }
    for (int c : {1, 2, 4, 5})
        EXPECT_EQ(r.left(c), std::vector<int16_t>(static_cast<size_t>(n), 0)) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Saa1099, Saa1099NoiseRate,
                         testing::Values(NoiseRateCase{0, 2}, NoiseRateCase{1, 0}, NoiseRateCase{2, 1}));

// Clock 3: one step on each edge of tone generator 0 (noise 0) or 3 (noise 1).
TEST(Saa1099Noise, ClockThreeStepsOnBothToneEdges)
{
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    for (int c = 0; c < 6; ++c)
        write(chip, amplitude_reg + c, 0xFF);
    write(chip, tone_enable_reg, 0x09); // tones 0 and 3 shown
    write(chip, noise_enable_reg, 0x12); // noise on channels 1 and 4
    write(chip, noise_clock_reg, 0x33);
    set_pitch(chip, 0, 6, 77);
    set_pitch(chip, 3, 7, 140);
    restart_tones(chip);
    const int n = 40000;
    const Rendered r = render(chip, n);
    const std::vector<int> x = noise_model(n);
    for (int g = 0; g < 2; ++g) {
        const std::vector<int16_t>& tone = r.left(3 * g);
        const std::vector<int16_t>& noise = r.left(3 * g + 1);
        int edges = 0;
        for (int j = 0; j < n; ++j) {
            if (j > 0 && (tone[j] != 0) != (tone[j - 1] != 0))
                ++edges;
            ASSERT_EQ(noise[j], noise_after(x, edges) * level(15)) << "group " << g << " sample " << j;
        }
        EXPECT_GT(edges, 100);
    }
}

// Tone and noise together: half the level while the tone is high and the
// noise bit is 1. Channel 1 shows the noise bit, channel 2 the tone.
TEST(Saa1099Mix, ToneAndNoiseGiveHalfLevelNoiseWhileTheToneIsHigh)
{
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    write(chip, amplitude_reg, 0x7F);
    write(chip, amplitude_reg + 1, 0xFF);
    write(chip, amplitude_reg + 2, 0xFF);
    write(chip, tone_enable_reg, 0x05);
    write(chip, noise_enable_reg, 0x03);
    set_pitch(chip, 0, 5, 30, 0);
    set_pitch(chip, 2, 5, 30, 0);
    restart_tones(chip);
    const int n = 20000;
    const Rendered r = render(chip, n);
    bool heard_both = false;
    for (int j = 0; j < n; ++j) {
        const bool on = r.left(2)[j] != 0 && r.left(1)[j] != 0;
        ASSERT_EQ(r.left(0)[j], on ? level(15) >> 1 : 0) << "sample " << j;
        ASSERT_EQ(r.right(0)[j], on ? level(7) >> 1 : 0) << "sample " << j;
        heard_both = heard_both || (r.left(2)[j] != 0 && r.left(1)[j] == 0);
    }
    EXPECT_TRUE(heard_both); // the noise does gate the tone's high half
    EXPECT_EQ(level(15) >> 1, 8192);
}

// ---------------------------------------------------------------- envelopes

// The envelope levels the test expects, written as the sequences each shape
// goes through: one period, then again (repeating shapes) or 0 (one-shot).
std::vector<int> envelope_model(int shape, bool eight_steps, bool right_mirrored, int steps)
{
    std::vector<int> period;
    const bool repeats = shape % 2 == 1;
    switch (shape) {
    case 0: period.assign(16, 0); break;
    case 1: period.assign(16, 15); break;
    case 2: case 3: for (int v = 15; v >= 0; --v) period.push_back(v); break;
    case 4: case 5:
        for (int v = 0; v <= 15; ++v) period.push_back(v);
        for (int v = 15; v >= 0; --v) period.push_back(v);
        break;
    default: for (int v = 0; v <= 15; ++v) period.push_back(v); break;
    }
    if (eight_steps) {
        std::vector<int> halved;
        for (size_t i = 0; i < period.size(); i += 2)
            halved.push_back(period[i]);
        period = halved;
    }
    std::vector<int> out;
    for (int k = 0; k < steps; ++k) {
        const size_t i = static_cast<size_t>(k) % period.size();
        const bool done = !repeats && shape >= 2 && static_cast<size_t>(k) >= period.size();
        int v = done ? 0 : period[i];
        if (right_mirrored)
            v = 15 - v;
        out.push_back(eight_steps ? v & 14 : v);
    }
    return out;
}

struct ShapeCase {
    int shape;
    bool eight_steps;
    bool mirrored;
};

void PrintTo(const ShapeCase& c, std::ostream* out)
{
    *out << "shape " << c.shape << (c.eight_steps ? ", 8 steps" : ", 16 steps") << (c.mirrored ? ", mirrored" : "");
}

class Saa1099EnvelopeShape : public testing::TestWithParam<ShapeCase> {};

// Channel 2 with tone and noise off gives the envelope times its amplitude,
// stepped by address port writes; the fast tone 1 does not step it.
TEST_P(Saa1099EnvelopeShape, FollowsTheModelStepByStep)
{
    const ShapeCase sc = GetParam();
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    write(chip, amplitude_reg + 2, 0x9F);
    set_pitch(chip, 1, 7, 255);
    restart_tones(chip);
    write(chip, envelope_reg,
          env_on | env_external | (sc.eight_steps ? env_eight : 0) | sc.shape << 1 | (sc.mirrored ? env_mirror : 0));
    const int steps = 80;
    const std::vector<int> left = envelope_model(sc.shape, sc.eight_steps, false, steps);
    const std::vector<int> right = envelope_model(sc.shape, sc.eight_steps, sc.mirrored, steps);
    for (int k = 0; k < steps; ++k) {
        const Rendered r = render(chip, 3);
        for (int j = 0; j < 3; ++j) {
            ASSERT_EQ(r.left(2)[j], level(15, left[k])) << "step " << k;
            ASSERT_EQ(r.right(2)[j], level(9, right[k])) << "step " << k;
        }
        chip.select_register(0x1F);
    }
}

std::vector<ShapeCase> all_shapes()
{
    std::vector<ShapeCase> cases;
    for (int shape = 0; shape < 8; ++shape)
        for (bool eight : {false, true})
            for (bool mirrored : {false, true})
                cases.push_back({shape, eight, mirrored});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Saa1099, Saa1099EnvelopeShape, testing::ValuesIn(all_shapes()),
                         [](const testing::TestParamInfo<ShapeCase>& param_info) {
                             const ShapeCase& sc = param_info.param;
                             return "shape" + std::to_string(sc.shape) + (sc.eight_steps ? "_8steps" : "_16steps") +
                                    (sc.mirrored ? "_mirrored" : "");
                         });

// Generator 1 drives channel 5 as generator 0 drives channel 2; the other
// channels, with tone and noise off, stay silent whatever the envelopes do.
TEST(Saa1099Envelope, SecondGeneratorActsOnChannelFive)
{
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    for (int c = 0; c < 6; ++c)
        write(chip, amplitude_reg + c, 0xFF);
    write(chip, envelope_reg, env_on | env_external | 5 << 1);
    write(chip, envelope_reg + 1, env_on | env_external | 5 << 1 | env_mirror);
    // Generator 1 was loaded one address write after generator 0.
    const std::vector<int> model = envelope_model(5, false, false, 41);
    for (int k = 0; k < 40; ++k) {
        const Rendered r = render(chip, 1);
        ASSERT_EQ(r.left(2)[0], level(15, model[k + 1])) << "step " << k;
        ASSERT_EQ(r.right(2)[0], level(15, model[k + 1])) << "step " << k;
        ASSERT_EQ(r.left(5)[0], level(15, model[k])) << "step " << k;
        ASSERT_EQ(r.right(5)[0], level(15, 15 - model[k])) << "step " << k;
        for (int c : {0, 1, 3, 4})
            ASSERT_EQ(r.left(c)[0] + r.right(c)[0], 0) << "channel " << c;
        chip.select_register(0);
    }
}

// Without bit 5 the envelope steps once per period of tone generator 1
// (channel 1, shown), on its rising edge; address writes do not step it.
TEST(Saa1099Envelope, ToneClockStepsOnRisingEdgesOfGeneratorOne)
{
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    write(chip, amplitude_reg + 1, 0x0F);
    write(chip, amplitude_reg + 2, 0x0F);
    write(chip, tone_enable_reg, 0x02);
    set_pitch(chip, 1, 7, 200);
    restart_tones(chip);
    write(chip, envelope_reg, env_on | 3 << 1);
    const std::vector<int> model = envelope_model(3, false, false, 200);
    int rises = 0;
    int16_t previous = 0;
    for (int block = 0; block < 100; ++block) {
        const Rendered r = render(chip, 37);
        for (int j = 0; j < 37; ++j) {
            if (previous == 0 && r.left(1)[j] != 0)
                ++rises;
            previous = r.left(1)[j];
            ASSERT_EQ(r.left(2)[j], level(15, model[rises])) << "block " << block << " sample " << j;
        }
        for (int k = 0; k < 3; ++k)
            chip.select_register(k);
    }
    EXPECT_GT(rises, 30);
}

// Expected levels of channel 2 at amplitude 15, one per external step.
void expect_steps(Saa1099& chip, const std::vector<int>& levels, const std::string& what)
{
    for (size_t k = 0; k < levels.size(); ++k) {
        const Rendered r = render(chip, 1);
        ASSERT_EQ(r.left(2)[0], level(15, levels[k])) << what << " step " << k;
        chip.select_register(0);
    }
}

// A control byte written during a period waits for its end; written when
// no period runs (constant shape, one-shot finished), it acts at once.
TEST(Saa1099Envelope, ControlBytesWaitForThePeriodEnd)
{
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    write(chip, amplitude_reg + 2, 0x0F);
    write(chip, envelope_reg, env_on | env_external | 3 << 1); // repeated decay
    expect_steps(chip, {15, 14, 13, 12, 11}, "decay");
    // Selecting the register is itself a step (to 9).
    write(chip, envelope_reg, env_on | env_external | 7 << 1);
    expect_steps(chip, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2}, "decay, then attack");
    write(chip, envelope_reg, 0x00); // off, but only after this attack
    expect_steps(chip, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0}, "attack, then off");

    write(chip, envelope_reg, env_on | env_external | 2 << 1); // decay once
    expect_steps(chip, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}, "one decay");
    write(chip, envelope_reg, env_on | env_external | 1 << 1); // finished: at once
    expect_steps(chip, {15, 15}, "maximum");
    write(chip, envelope_reg, env_on | env_external | 2 << 1); // constant: at once
    expect_steps(chip, {15, 14}, "decay again");
}

// Tone with envelope: the tone's high half carries the envelope's level.
TEST(Saa1099Envelope, MultipliesTheToneLevel)
{
    Saa1099 chip;
    write(chip, control_reg, sound_on);
    write(chip, amplitude_reg + 2, 0x5C);
    write(chip, tone_enable_reg, 0x04);
    set_pitch(chip, 2, 7, 255);
    restart_tones(chip);
    write(chip, envelope_reg, env_on | env_external | 3 << 1 | env_mirror);
    for (int k = 0; k < 5; ++k)
        chip.select_register(0); // decay at 10, mirrored 5
    const Rendered r = render(chip, sample_at(2048));
    EXPECT_EQ(r.left(2)[sample_at(256)], 0);
    EXPECT_EQ(r.left(2)[sample_at(768)], level(12, 10));
    EXPECT_EQ(r.right(2)[sample_at(768)], level(5, 5));
}

// ---------------------------------------------------------------- paths

// The same random writes and address selects to both chips.
void random_writes(std::mt19937& rng, Saa1099& fast, Saa1099& plain)
{
    const int used[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x10,
                        0x11, 0x12, 0x14, 0x15, 0x16, 0x18, 0x19, 0x1C, 0x07, 0x1F};
    const int writes = static_cast<int>(rng() % 6);
    for (int w = 0; w < writes; ++w) {
        const int reg = used[rng() % (sizeof used / sizeof used[0])];
        int value = static_cast<int>(rng() & 0xFF);
        if (reg == control_reg)
            value = rng() % 8 == 0 ? (value & 3) : sound_on; // mostly playing
        fast.select_register(reg);
        plain.select_register(reg);
        if (rng() % 4 != 0) { // some selects only clock the envelopes
            fast.write_register(value);
            plain.write_register(value);
        }
    }
}

int random_length(std::mt19937& rng) { return 1 + static_cast<int>(rng() % (rng() % 2 ? 50 : 5000)); }

// render (runs between events) against render_plain (one sample at a
// time), through random writes, address selects and render lengths.
TEST(Saa1099Paths, RunsMatchThePlainPathBitForBit)
{
    std::mt19937 rng(20240611);
    Saa1099 fast;
    Saa1099 plain;
    for (int round = 0; round < 400; ++round) {
        random_writes(rng, fast, plain);
        const int n = random_length(rng);
        const Rendered a = render(fast, n);
        const Rendered b = render(plain, n, true);
        for (int p = 0; p < 12; ++p)
            ASSERT_EQ(a.plane[p], b.plane[p]) << "round " << round << " plane " << p;
    }
}

// The reduced planes that render fills against the plain path's twelve
// planes reduced one sample at a time, for every form the sound path takes.
TEST(Saa1099Paths, ReducedPlanesMatchThePlainPathReduced)
{
    const SaaPlanes forms[] = {{MixMode::Mono, false}, {MixMode::Stereo, false}, {MixMode::Separated, false},
                               {MixMode::Separated, true}};
    for (const SaaPlanes& form : forms) {
        SCOPED_TRACE("planes " + std::to_string(&form - forms));
        std::mt19937 rng(20240612);
        Saa1099 fast;
        Saa1099 plain;
        for (int round = 0; round < 300; ++round) {
            random_writes(rng, fast, plain);
            const int n = random_length(rng);
            std::vector<int16_t> a[SaaPlanes::max_planes];
            std::vector<int16_t> b[SaaPlanes::max_planes];
            int16_t* outs_a[SaaPlanes::max_planes];
            int16_t* outs_b[SaaPlanes::max_planes];
            for (int p = 0; p < SaaPlanes::max_planes; ++p) {
                a[p].assign(static_cast<size_t>(n), -1);
                b[p].assign(static_cast<size_t>(n), -1);
                outs_a[p] = a[p].data();
                outs_b[p] = b[p].data();
            }
            fast.render(outs_a, n, form);
            const Rendered sides = render(plain, n, true);
            const int16_t* side_planes[12];
            for (int p = 0; p < 12; ++p)
                side_planes[p] = sides.plane[p].data();
            form.reduce_planes(side_planes, n, outs_b);
            for (int p = 0; p < SaaPlanes::max_planes; ++p)
                ASSERT_EQ(a[p], b[p]) << "round " << round << " plane " << p;
        }
    }
}

} // namespace

}  // namespace tonecast

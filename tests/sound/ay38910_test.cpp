#include "sound/ay38910.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sound/ay38910_probe.h"

namespace tonecast {

namespace {

// Records the chip's calls as short strings, e.g. "notice", "wa FF".
class RecordingClient : public Ay38910CbInterface {
public:
    void before_register_change() override { log.push_back("notice"); }
    void write_port_a(int value) override { log.push_back("wa " + hex(value)); }
    int read_port_a() override { log.push_back("ra"); return port_a_input; }
    void write_port_b(int value) override { log.push_back("wb " + hex(value)); }
    int read_port_b() override { log.push_back("rb"); return port_b_input; }

    static std::string hex(int v)
    {
        char text[8];
        std::snprintf(text, sizeof(text), "%02X", v);
        return text;
    }

    std::vector<std::string> log;
    int port_a_input = 0x5A;
    int port_b_input = 0xA5;
};

void write(Ay38910& chip, int reg, int value)
{
    chip.select_register(reg);
    chip.write_register(value);
}

// Renders n samples per channel.
struct Rendered {
    std::vector<int16_t> ch[3];
};

Rendered render(Ay38910& chip, int n)
{
    Rendered r;
    for (auto& c : r.ch)
        c.assign(static_cast<size_t>(n), -1);
    int16_t* outs[3] = {r.ch[0].data(), r.ch[1].data(), r.ch[2].data()};
    chip.render(outs, n);
    return r;
}

// Channel A alone, tone and noise off, so its output is its amplitude.
void setup_plain_a(Ay38910& chip)
{
    write(chip, 7, 0x3F);
}

const int16_t kFixedLevels[16] = {0,    811,  1104, 1481, 1959, 2554,  3285,  4164,
                                  5203, 6407, 7776, 9300, 10959, 12721, 14547, 16384};

TEST(Ay38910Test, VolumeTableHasTheListedValues)
{
    Ay38910 chip;
    const int32_t expected[32] = {0,    588,  692,  811,   948,   1104,  1281,  1481,  1706,  1959,  2241,
                                  2554, 2902, 3285, 3705,  4164,  4663,  5203,  5784,  6407,  7072,  7776,
                                  8520, 9300, 10114, 10959, 11829, 12721, 13629, 14547, 15467, 16384};
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(Ay38910::get_volume_table()[i], expected[i]) << "entry " << i;
}

TEST(Ay38910Test, FixedAmplitudesFollowTheRegisterWithToneAndNoiseOff)
{
    Ay38910 chip;
    setup_plain_a(chip);
    for (int v = 0; v < 16; ++v) {
        write(chip, 8, v);
        Rendered r = render(chip, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.ch[0][i], kFixedLevels[v]) << "level " << v;
        EXPECT_EQ(r.ch[1][0], 0);
    }
}

TEST(Ay38910Test, RegistersKeepOnlyTheirMaskedBits)
{
    Ay38910 chip;
    const int masks[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                           0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
    for (int reg = 0; reg < 16; ++reg) {
        write(chip, reg, 0xFF);
        EXPECT_EQ(chip.read_register(), masks[reg]) << "register " << reg;
    }
}

TEST(Ay38910Test, NoticeComparesTheUnmaskedValueAndSkipsPortsAndRewrites)
{
    Ay38910 chip;
    RecordingClient client;
    chip.set_callback(&client);
    struct Case {
        int reg;
        int value;
        bool notice;
    };
    const Case cases[] = {
        {1, 0xF5, true},  // stored as 0x05
        {1, 0xF5, true},  // compared before masking, so still differs
        {1, 0x05, false}, // the stored value
        {0, 0x00, false}, {0, 0x10, true}, {13, 0x0A, true},
        {13, 0x0A, false}, // restarts the envelope, silently
        {14, 0x33, false}, {15, 0x44, false},
    };
    for (const Case& c : cases) {
        client.log.clear();
        write(chip, c.reg, c.value);
        const bool noticed = !client.log.empty() && client.log[0] == "notice";
        EXPECT_EQ(noticed, c.notice) << "register " << c.reg << " value " << c.value;
    }
    chip.select_register(1);
    EXPECT_EQ(chip.read_register(), 0x05);
}

TEST(Ay38910Test, RewritingTheShapeRestartsTheEnvelope)
{
    Ay38910 chip;
    setup_plain_a(chip);
    write(chip, 8, 0x10);
    write(chip, 11, 1);
    write(chip, 13, 0x00); // single fall
    render(chip, 10);
    write(chip, 13, 0x00);
    Rendered r = render(chip, 2);
    EXPECT_EQ(r.ch[0][0], 16384);
    EXPECT_EQ(r.ch[0][1], 15467);
}

TEST(Ay38910Test, PortTrafficFollowsTheDirectionBits)
{
    Ay38910 chip;
    RecordingClient client;
    chip.set_callback(&client);
    chip.reset();
    EXPECT_EQ(client.log, (std::vector<std::string>{"wa FF", "wb FF"}));

    client.log.clear();
    write(chip, 14, 0x12); // port A is an input: nothing goes out
    write(chip, 7, 0x40);  // A becomes an output: its register goes out
    write(chip, 14, 0x34);
    write(chip, 7, 0xC0); // B becomes an output
    write(chip, 15, 0x56);
    write(chip, 7, 0x80); // A back to input
    write(chip, 7, 0x80); // no direction change, no traffic
    write(chip, 7, 0x00); // B back to input
    EXPECT_EQ(client.log, (std::vector<std::string>{"notice", "wa 12", "wa 34", "notice", "wb 00", "wb 56",
                                                     "notice", "wa FF", "notice", "wb FF"}));

    // Reading a port register takes the input whatever the direction.
    write(chip, 7, 0xC0);
    client.log.clear();
    chip.select_register(14);
    EXPECT_EQ(chip.read_register(), 0x5A);
    chip.select_register(15);
    EXPECT_EQ(chip.read_register(), 0xA5);
    EXPECT_EQ(client.log, (std::vector<std::string>{"ra", "rb"}));
}

TEST(Ay38910Test, WithoutClientPortReadsReturnTheStoredBytes)
{
    Ay38910 chip;
    write(chip, 14, 0x77);
    write(chip, 15, 0x88);
    chip.select_register(14);
    EXPECT_EQ(chip.read_register(), 0x77);
    chip.select_register(15);
    EXPECT_EQ(chip.read_register(), 0x88);
}

// Index of the first sample after `from` where the channel's value differs.
int next_change(const std::vector<int16_t>& v, int from)
{
    for (size_t i = static_cast<size_t>(from) + 1; i < v.size(); ++i)
        if (v[i] != v[static_cast<size_t>(from)])
            return static_cast<int>(i);
    return -1;
}

TEST(Ay38910Test, TonePeriodsAndZeroPeriodFlipEveryPeriodSamples)
{
    struct Case {
        int low, high, half_wave;
    };
    const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {100, 0, 100}, {0xFF, 0x0F, 4095}};
    for (const Case& c : cases) {
        Ay38910 chip;
        write(chip, 7, 0x38);
        write(chip, 0, c.low);
        write(chip, 1, c.high);
        write(chip, 8, 15);
        Rendered r = render(chip, 3 * c.half_wave + 2);
        // The period write left the counter at the period (from 1 at reset).
        int at = next_change(r.ch[0], 0);
        ASSERT_GT(at, 0);
        for (int k = 0; k < 2; ++k) {
            const int later = next_change(r.ch[0], at);
            EXPECT_EQ(later - at, c.half_wave) << "period " << c.high * 256 + c.low;
            at = later;
        }
    }
}

TEST(Ay38910Test, PeriodChangeKeepsTheElapsedPartOfTheHalfWave)
{
    Ay38910 chip;
    write(chip, 0, 100);
    render(chip, 1 + 100 - 1); // the first half-wave ends, a new one starts
    render(chip, 30);
    EXPECT_EQ(Ay38910Probe::tone_counter(chip, 0), 70);
    write(chip, 0, 50);
    EXPECT_EQ(Ay38910Probe::tone_counter(chip, 0), 20);
    write(chip, 0, 10); // 20 - 40 leaves nothing: floor of 1
    EXPECT_EQ(Ay38910Probe::tone_counter(chip, 0), 1);

    write(chip, 6, 20); // noise: 1 + 20 - 1
    EXPECT_EQ(Ay38910Probe::noise_counter(chip), 20);
    write(chip, 6, 0); // period 0 acts as 1
    EXPECT_EQ(Ay38910Probe::noise_counter(chip), 1);
    write(chip, 11, 3); // envelope: 1 + 6 - 1
    EXPECT_EQ(Ay38910Probe::env_counter(chip), 6);
}

TEST(Ay38910Test, ZeroAmplitudeFreezesTheSquareWaveWhileItsCounterRuns)
{
    Ay38910 chip;
    write(chip, 7, 0x38);
    write(chip, 0, 4);
    write(chip, 8, 15);
    Rendered r = render(chip, 4); // starts low, first flip after 4 samples
    EXPECT_EQ(r.ch[0][0], 0);
    EXPECT_EQ(r.ch[0][3], 0);
    r = render(chip, 1);
    EXPECT_EQ(r.ch[0][0], 16384);
    write(chip, 8, 0);
    render(chip, 10); // counter moves on, output stays high
    write(chip, 8, 15);
    r = render(chip, 4);
    // 15 samples since the flip, period 4: next flip after 1 more sample.
    EXPECT_EQ(r.ch[0][0], 16384);
    EXPECT_EQ(r.ch[0][1], 0);
}

TEST(Ay38910Test, NoiseIsAMaximalSeventeenBitSequenceStartingAtOne)
{
    Ay38910 chip;
    write(chip, 7, 0x37); // noise only, channel A
    write(chip, 8, 15);
    const int cycle = 131071;
    Rendered r = render(chip, 2 * cycle);
    const std::vector<int16_t>& a = r.ch[0];
    // From seed 1 the first advance flips the level down.
    EXPECT_EQ(a[0], 16384);
    EXPECT_EQ(a[1], 0);
    int high = 0;
    for (int i = 0; i < cycle; ++i) {
        high += a[static_cast<size_t>(i)] != 0;
        ASSERT_EQ(a[static_cast<size_t>(i)], a[static_cast<size_t>(i + cycle)]) << i;
    }
    // A maximal-length register gives 2^16 ones against 2^16 - 1 zeros, in
    // the register's output; the level here is its running parity.
    EXPECT_GT(high, cycle / 2 - 2000);
    EXPECT_LT(high, cycle / 2 + 2000);
}

TEST(Ay38910Test, NoisePeriodSetsTheAdvanceRateAndZeroActsAsOne)
{
    for (int reg : {0, 1, 5, 31}) {
        Ay38910 chip;
        write(chip, 7, 0x37);
        write(chip, 8, 15);
        write(chip, 6, reg);
        const int period = reg == 0 ? 1 : reg;
        Rendered r = render(chip, 4000 * period);
        // Every level change sits on an advance: at a multiple of the period
        // counted from the first advance.
        const std::vector<int16_t>& a = r.ch[0];
        const int first = period - 1; // the write moved the counter from 1 to period
        int changes = 0;
        for (size_t i = 1; i < a.size(); ++i) {
            if (a[i] != a[i - 1]) {
                ++changes;
                EXPECT_EQ((static_cast<int>(i) - 1 - first) % period, 0) << "noise period " << reg;
            }
        }
        EXPECT_GT(changes, 1000);
    }
}

TEST(Ay38910Test, NoiseFreezesWhileNoChannelUsesIt)
{
    Ay38910 chip;
    write(chip, 7, 0x3F);
    render(chip, 500);
    write(chip, 7, 0x37);
    write(chip, 8, 15);
    Rendered r = render(chip, 2);
    EXPECT_EQ(r.ch[0][0], 16384); // still at the seed's first level
    EXPECT_EQ(r.ch[0][1], 0);
}

// One envelope shape as ramps of 32 steps: 'd' falls 31..0, 'u' rises
// 0..31, 'L' stays at 0, 'H' stays at 31.
struct ShapeCase {
    int shape;
    const char* ramps;
};

void PrintTo(const ShapeCase& c, std::ostream* out)
{
    *out << "shape " << c.shape;
}

class EnvelopeShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(EnvelopeShapeTest, TracesItsRamps)
{
    const ShapeCase& c = GetParam();
    Ay38910 chip;
    setup_plain_a(chip);
    write(chip, 8, 0x10);
    write(chip, 11, 3); // 3 samples per step
    write(chip, 13, c.shape);
    const int ramps = static_cast<int>(std::string(c.ramps).size());
    Rendered r = render(chip, ramps * 32 * 3);
    const int32_t* table = Ay38910::get_volume_table();
    for (int k = 0; k < ramps; ++k) {
        for (int s = 0; s < 32; ++s) {
            int index = 0;
            switch (c.ramps[k]) {
            case 'd': index = 31 - s; break;
            case 'u': index = s; break;
            case 'L': index = 0; break;
            default: index = 31; break;
            }
            for (int j = 0; j < 3; ++j) {
                const size_t i = static_cast<size_t>((k * 32 + s) * 3 + j);
                ASSERT_EQ(r.ch[0][i], table[index]) << "shape " << c.shape << " ramp " << k << " step " << s;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllShapes, EnvelopeShapeTest,
                         ::testing::Values(ShapeCase{0, "dLL"}, ShapeCase{1, "dLL"}, ShapeCase{2, "dLL"},
                                           ShapeCase{3, "dLL"}, ShapeCase{4, "uLL"}, ShapeCase{5, "uLL"},
                                           ShapeCase{6, "uLL"}, ShapeCase{7, "uLL"}, ShapeCase{8, "ddd"},
                                           ShapeCase{9, "dLL"}, ShapeCase{10, "dudu"}, ShapeCase{11, "dHH"},
                                           ShapeCase{12, "uuu"}, ShapeCase{13, "uHH"}, ShapeCase{14, "udud"},
                                           ShapeCase{15, "uLL"}));

TEST(Ay38910Test, EnvelopePeriodZeroStepsTwicePerSampleAndOneOnce)
{
    const int32_t* table = Ay38910::get_volume_table();
    for (int reg : {0, 1}) {
        Ay38910 chip;
        setup_plain_a(chip);
        write(chip, 8, 0x10);
        write(chip, 11, reg);
        write(chip, 13, 0x08); // repeated fall
        Rendered r = render(chip, 8);
        const int per_sample = reg == 0 ? 2 : 1;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(r.ch[0][static_cast<size_t>(i)], table[31 - per_sample * i]) << "register " << reg;
    }
}

TEST(Ay38910Test, ZeroCountRendersNothing)
{
    Ay38910 chip;
    write(chip, 0, 3);
    write(chip, 8, 15);
    const std::vector<int64_t> before = Ay38910Probe::state(chip);
    int16_t sample = -7;
    int16_t* outs[3] = {&sample, &sample, &sample};
    chip.render(outs, 0);
    chip.render(outs, -5);
    EXPECT_EQ(sample, -7);
    EXPECT_EQ(Ay38910Probe::state(chip), before);
}

TEST(Ay38910Test, ResetRestoresThePowerOnState)
{
    Ay38910 fresh;
    Ay38910 chip;
    for (int reg = 0; reg < 16; ++reg)
        write(chip, reg, 0x5B + reg);
    render(chip, 1234);
    chip.reset();
    EXPECT_EQ(Ay38910Probe::state(chip), Ay38910Probe::state(fresh));
}

// Random register writes biased towards short periods, so every generator
// event and their coincidences occur often.
void random_write(Ay38910& chip, std::mt19937& rng)
{
    const int reg = static_cast<int>(rng() % 14);
    int value = static_cast<int>(rng() & 0xFF);
    switch (reg) {
    case 1: case 3: case 5: case 12:
        if (rng() % 4) value = 0;
        break;
    case 0: case 2: case 4: case 6: case 11:
        if (rng() % 2) value &= 0x07;
        break;
    case 8: case 9: case 10:
        if (rng() % 3 == 0) value = 0;
        break;
    default:
        break;
    }
    write(chip, reg, value);
}

TEST(Ay38910Test, FastRenderMatchesTheLiteralLoopSampleForSample)
{
    std::mt19937 rng(12345);
    Ay38910 fast;
    Ay38910 literal;
    // Samples past count must stay untouched: in a FIFO they are the
    // oldest ones, not yet read.
    const int guard = 64;
    const int16_t untouched = -12345;
    std::vector<int16_t> got[3], want[3];
    for (int c = 0; c < 3; ++c) {
        got[c].resize(5000 + guard);
        want[c].resize(5000);
    }
    int16_t* got_ptrs[3] = {got[0].data(), got[1].data(), got[2].data()};
    int16_t* want_ptrs[3] = {want[0].data(), want[1].data(), want[2].data()};
    long long compared = 0;
    for (int round = 0; round < 20000; ++round) {
        // Now and then back to power-on, where the gate is closed until the
        // first noise change whatever the mixer bits would say.
        if (rng() % 300 == 0) {
            fast.reset();
            literal.reset();
        }
        const int writes = static_cast<int>(rng() % 3);
        for (int w = 0; w < writes; ++w) {
            const uint32_t seed = rng();
            std::mt19937 a(seed), b(seed);
            random_write(fast, a);
            random_write(literal, b);
        }
        const uint32_t pick = rng() % 10;
        const int count = pick < 3 ? static_cast<int>(rng() % 4) : pick < 8 ? static_cast<int>(rng() % 100)
                                                                            : static_cast<int>(rng() % 5000);
        for (int c = 0; c < 3; ++c)
            std::fill(got[c].begin() + count, got[c].begin() + count + guard, untouched);
        fast.render(got_ptrs, count);
        Ay38910Probe::render_literal(literal, want_ptrs, count);
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(got[c][static_cast<size_t>(i)], want[c][static_cast<size_t>(i)])
                    << "round " << round << " channel " << c << " sample " << i;
            for (int i = count; i < count + guard; ++i)
                ASSERT_EQ(got[c][static_cast<size_t>(i)], untouched)
                    << "round " << round << " channel " << c << " written past the count at " << i;
        }
        ASSERT_EQ(Ay38910Probe::state(fast), Ay38910Probe::state(literal)) << "round " << round;
        compared += count;
    }
    EXPECT_GT(compared, 5000000);
}

} // namespace

}  // namespace tonecast

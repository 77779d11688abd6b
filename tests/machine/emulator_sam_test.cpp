// The SAM Coupé through the whole machine, with hand-assembled players:
// detection from the SAA1099's ports, pitch by the formula, each side's
// amplitude, the sound enable, noise and an externally clocked envelope
// against the chip model, the pairs of -c separated and -p, and the frame
// hash of the SAA's registers.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <vector>

#include "endings/frame_hash.h"
#include "machine/chip_players.h"
#include "machine/chip_render.h"
#include "machine/emulator_probe.h"
#include "machine/frame_observer.h"
#include "sound/saa1099.h"

namespace tonecast {

namespace cp = chip_players;
namespace cr = chip_render;

namespace {

int saa_level(int amplitude) { return (amplitude * 15 * 16384 + 112) / 225; }

// A tone on channel c: held while it is set, then released with the sound on.
std::vector<uint8_t> tone_table(int channel, int amplitude, int n, int octave, int control = 0x01)
{
    const int octave_register = 0x10 + channel / 2;
    const int octave_value = octave << (4 * (channel & 1));
    return {0x1C, 0x02, static_cast<uint8_t>(channel), static_cast<uint8_t>(amplitude),
            static_cast<uint8_t>(0x08 + channel), static_cast<uint8_t>(n), static_cast<uint8_t>(octave_register),
            static_cast<uint8_t>(octave_value), 0x14, static_cast<uint8_t>(1 << channel), 0x1C,
            static_cast<uint8_t>(control), cp::saa_end};
}

struct PitchCase {
    int octave;
    int n;
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const PitchCase& c, std::ostream* out)
{
    *out << "octave " << c.octave << ", N " << c.n;
}

class SamPitch : public testing::TestWithParam<PitchCase> {};

TEST_P(SamPitch, ToneFollowsTheFormula)
{
    const PitchCase c = GetParam();
    const cr::Run r = cr::run(cp::saa_player(tone_table(0, 0x0F, c.n, c.octave)), 44100);
    ASSERT_EQ(r.started, 0);
    EXPECT_EQ(r.emulator->get_detected_machine(), DetectedMachine::Sam);
    const double expected = 8000000.0 * (1 << c.octave) / (512.0 * (511 - c.n));
    EXPECT_NEAR(cr::frequency(r.channels[0]) / expected, 1.0, 2e-4) << expected << " Hz";
    EXPECT_EQ(cr::peak(r.channels[1]), 0.0) << "amplitude 0 on the right";
}

INSTANTIATE_TEST_SUITE_P(Sam, SamPitch,
                         testing::Values(PitchCase{1, 100}, PitchCase{2, 0}, PitchCase{3, 128}, PitchCase{4, 255},
                                         PitchCase{5, 33}, PitchCase{6, 200}, PitchCase{7, 255}));

struct AmplitudeCase {
    const char* name;
    int channel;
    int amplitude;  // right nibble high, left low
    int control;    // register #1C
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const AmplitudeCase& c, std::ostream* out)
{
    *out << c.name;
}

class SamAmplitude : public testing::TestWithParam<AmplitudeCase> {};

// Each side is linear in its nibble; 15 on one side is the AY's volume 15
// on its side (16384 in the stereo mix); the enable bit mutes both.
TEST_P(SamAmplitude, EachSideTakesItsNibble)
{
    const AmplitudeCase c = GetParam();
    const cr::Run r = cr::run(cp::saa_player(tone_table(c.channel, c.amplitude, 0, 4, c.control)), 22050,
                              cr::options(MachineType::Sam));
    ASSERT_EQ(r.started, 0);
    const bool on = (c.control & 1) != 0;
    const double left = on ? saa_level(c.amplitude & 15) : 0.0;
    const double right = on ? saa_level(c.amplitude >> 4) : 0.0;
    const auto [left_low, left_high] = cr::square_levels(r.channels[0]);
    const auto [right_low, right_high] = cr::square_levels(r.channels[1]);
    EXPECT_NEAR(left_high - left_low, left, 16384 * 0.01 + 1.0);
    EXPECT_NEAR(right_high - right_low, right, 16384 * 0.01 + 1.0);
    if (!on) {
        EXPECT_EQ(cr::peak(r.channels[0]), 0.0);
        EXPECT_EQ(cr::peak(r.channels[1]), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sam, SamAmplitude,
                         testing::Values(AmplitudeCase{"LeftFull", 0, 0x0F, 0x01},
                                         AmplitudeCase{"RightFull", 3, 0xF0, 0x01},
                                         AmplitudeCase{"Uneven", 5, 0x84, 0x01},
                                         AmplitudeCase{"Lowest", 1, 0x11, 0x01},
                                         AmplitudeCase{"SoundOff", 2, 0xFF, 0x00}),
                         [](const testing::TestParamInfo<AmplitudeCase>& param_info) { return param_info.param.name; });

// The FIFO's planes (in the stereo mix the halved pairs of SaaPlanes: the
// left sides of channels k and k + 3 in plane k, the right sides in plane
// 3 + k) after a few passes of render that consume nothing.
std::vector<std::vector<int16_t>> fifo_planes(Emulator& emulator)
{
    float dummy = 0.0f;
    float* outputs[SoundPath::max_outputs] = {&dummy, &dummy, &dummy, &dummy, &dummy, &dummy};
    for (int pass = 0; pass < 3; ++pass)
        emulator.render(outputs, 0);
    EmulatorProbe probe(emulator);
    std::vector<std::vector<int16_t>> planes;
    for (int p = 0; p < probe.saa_planes().count(); ++p)
        planes.push_back(probe.fifo(p));
    return planes;
}

// The model given the same writes and selects, one sample rendered after
// each, or count samples at the end: its twelve sides, one sample at a
// time, reduced as the machine's FIFO holds them.
std::vector<std::vector<int16_t>> model_planes(const SaaPlanes& form, const std::vector<uint8_t>& table,
                                               int per_step, int count)
{
    Saa1099 chip;
    const int reduced = form.count();
    std::vector<std::vector<int16_t>> planes(static_cast<std::size_t>(reduced));
    const auto take = [&](int n) {
        std::vector<std::vector<int16_t>> sides(12, std::vector<int16_t>(static_cast<std::size_t>(n)));
        std::vector<std::vector<int16_t>> piece(static_cast<std::size_t>(reduced),
                                                std::vector<int16_t>(static_cast<std::size_t>(n)));
        int16_t* side_planes[12];
        for (int p = 0; p < 12; ++p)
            side_planes[p] = sides[static_cast<std::size_t>(p)].data();
        int16_t* outputs[SaaPlanes::max_planes];
        for (int p = 0; p < reduced; ++p)
            outputs[p] = piece[static_cast<std::size_t>(p)].data();
        for (int i = 0; i < n; ++i) {
            int16_t* at[12];
            for (int p = 0; p < 12; ++p)
                at[p] = side_planes[p] + i;
            chip.render(at, 1);
        }
        form.reduce_planes(side_planes, n, outputs);
        for (int p = 0; p < reduced; ++p)
            planes[static_cast<std::size_t>(p)].insert(planes[static_cast<std::size_t>(p)].end(),
                                                       piece[static_cast<std::size_t>(p)].begin(),
                                                       piece[static_cast<std::size_t>(p)].end());
    };
    for (std::size_t i = 0; table[i] != cp::saa_end; i += 2) {
        chip.select_register(table[i]);
        if (table[i] != cp::saa_step)
            chip.write_register(table[i + 1]);
        if (per_step > 0)
            take(per_step);
    }
    take(count);
    return planes;
}

// Fixed-rate noise runs from the chip's reset whatever the writes (the
// clock register keeps its reset value, rate 0), so once the player's
// writes are done the machine's samples are the model's.
TEST(SamNoise, MatchesTheModelSampleBySample)
{
    const std::vector<uint8_t> table = {0x00, 0x0F, 0x15, 0x01, 0x16, 0x00, 0x1C, 0x01, cp::saa_end};
    const cr::Run r = cr::run(cp::saa_player(table), 0, cr::options(MachineType::Sam));
    ASSERT_EQ(r.started, 0);
    const std::vector<std::vector<int16_t>> machine = fifo_planes(*r.emulator);
    ASSERT_GT(machine[0].size(), 3000u);
    const std::vector<std::vector<int16_t>> model =
        model_planes(EmulatorProbe(*r.emulator).saa_planes(), table, 0, static_cast<int>(machine[0].size()));
    const std::size_t from = 300;  // past the player's writes
    int changes = 0;
    for (std::size_t i = from; i < machine[0].size(); ++i) {
        ASSERT_EQ(machine[0][i], model[0][i]) << "sample " << i;
        changes += machine[0][i] != machine[0][i - 1];
    }
    EXPECT_GT(changes, 100) << "noise at 8 MHz / 256";
    // Channel 0's left side at 16384, halved with silent channel 3's.
    EXPECT_EQ(*std::max_element(machine[0].begin() + from, machine[0].end()), 8192);
}

struct EnvelopeCase {
    const char* name;
    int control;  // register #18, bit 5 (external clock) always set
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const EnvelopeCase& c, std::ostream* out)
{
    *out << c.name;
}

class SamEnvelope : public testing::TestWithParam<EnvelopeCase> {};

// Runs of equal values, one entry per run.
std::vector<int16_t> runs(const std::vector<int16_t>& x, std::size_t from)
{
    std::vector<int16_t> levels;
    for (std::size_t i = from; i < x.size(); ++i)
        if (levels.empty() || levels.back() != x[i])
            levels.push_back(x[i]);
    return levels;
}

// Channel 2 with tone and noise off gives the envelope itself; every select
// (of the player's writes and of its steps) clocks it, and the machine
// renders before each, so the levels follow the model step by step.
TEST_P(SamEnvelope, LevelsFollowTheModelStepByStep)
{
    std::vector<uint8_t> table = {0x02, 0xFF, 0x18, static_cast<uint8_t>(GetParam().control | 0xA0), 0x1C, 0x01};
    for (int step = 0; step < 40; ++step) {
        table.push_back(cp::saa_step);
        table.push_back(4);  // about 10 samples between steps
    }
    table.push_back(cp::saa_end);
    const cr::Run r = cr::run(cp::saa_player(table), 0, cr::options(MachineType::Sam));
    ASSERT_EQ(r.started, 0);
    const std::vector<std::vector<int16_t>> machine = fifo_planes(*r.emulator);
    const std::vector<std::vector<int16_t>> model = model_planes(EmulatorProbe(*r.emulator).saa_planes(), table, 1, 16);
    for (int plane : {2, 5}) { // channel 2's sides, each with silent channel 5's
        SCOPED_TRACE(plane == 2 ? "left" : "right");
        const std::vector<int16_t> seen = runs(machine[static_cast<std::size_t>(plane)], 0);
        const std::vector<int16_t> expected = runs(model[static_cast<std::size_t>(plane)], 0);
        EXPECT_EQ(seen, expected);
        EXPECT_GT(expected.size(), 8u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sam, SamEnvelope,
                         testing::Values(EnvelopeCase{"DecayOnce", 2 << 1}, EnvelopeCase{"RepeatedDecay", 3 << 1},
                                         EnvelopeCase{"TriangleMirrored", (5 << 1) | 1},
                                         EnvelopeCase{"AttackEightSteps", (7 << 1) | 0x10},
                                         EnvelopeCase{"OneTriangle", 4 << 1}),
                         [](const testing::TestParamInfo<EnvelopeCase>& param_info) { return param_info.param.name; });

// Channels 0 (both sides at 15) and 4 (left at 15) with tones: -c separated
// puts channel k with k + 3, each file the mean of its channels' sides; -p
// lets the pairs into the mixes.
TEST(SamMix, SeparatedPairsAndMask)
{
    std::vector<uint8_t> table = {0x1C, 0x02, 0x00, 0xFF, 0x04, 0x0F, 0x08, 0x00, 0x0C, 0x80,
                                  0x10, 0x04, 0x12, 0x04, 0x14, 0x11, 0x1C, 0x01, cp::saa_end};
    const std::vector<uint8_t> player = cp::saa_player(table);
    {
        const cr::Run r = cr::run(player, 22050, cr::options(MachineType::Auto, MixMode::Separated));
        ASSERT_EQ(r.channels.size(), 3u);
        const auto [low0, high0] = cr::square_levels(r.channels[0]);
        const auto [low1, high1] = cr::square_levels(r.channels[1]);
        EXPECT_NEAR(high0 - low0, 16384.0, 200.0);
        EXPECT_NEAR(high1 - low1, 8192.0, 100.0);
        EXPECT_EQ(cr::peak(r.channels[2]), 0.0);
    }
    {
        const cr::Run r = cr::run(player, 22050, cr::options(MachineType::Auto, MixMode::Separated, 7, true));
        ASSERT_EQ(r.channels.size(), 6u) << "split: one output per channel";
        const auto [low4, high4] = cr::square_levels(r.channels[4]);
        EXPECT_NEAR(high4 - low4, 8192.0, 100.0);
        EXPECT_EQ(cr::peak(r.channels[1]), 0.0);
        EXPECT_EQ(cr::peak(r.channels[3]), 0.0);
    }
    for (const int mask : {1, 2, 4}) {
        SCOPED_TRACE(mask);
        const cr::Run r = cr::run(player, 22050, cr::options(MachineType::Auto, MixMode::Stereo, mask));
        const auto [low, high] = cr::square_levels(r.channels[1]);
        // Only channel 0 reaches the right side.
        EXPECT_NEAR(high - low, mask == 1 ? 16384.0 : 0.0, 200.0);
        EXPECT_EQ(cr::peak(r.channels[0]) > 1000.0, mask != 4) << "channel 0 under A, channel 4 under B";
    }
}

// Two channels at full amplitude on one side pass 15 bits: the
// sum is kept exactly (scaled back after the 16-bit lanes).
TEST(SamMix, SumsPastFifteenBitsAreKept)
{
    std::vector<uint8_t> table = {0x18, 0x82, 0x19, 0x82};  // envelopes on, at maximum: channels 2 and 5 sound
    const std::vector<uint8_t> tail = {0x02, 0x0F, 0x05, 0x0F, 0x1C, 0x01, cp::saa_end};
    table.insert(table.end(), tail.begin(), tail.end());
    const cr::Run r = cr::run(cp::saa_player(table), 22050, cr::options(MachineType::Sam));
    EXPECT_NEAR(cr::steady(r.channels[0]), 2 * 16384.0, 8.0);
    EXPECT_NEAR(cr::steady(r.channels[1]), 0.0, 1e-3);
}

class Frames final : public FrameObserver {
public:
    void frame(uint64_t state) override { hashes.push_back(state); }
    std::vector<uint64_t> hashes;
};

TEST(SamFrames, HashTheSaaRegisters)
{
    const std::vector<uint8_t> table = {0x00, 0x0F, 0x08, 0x40, 0x14, 0x01, 0x1C, 0x01, cp::saa_end};
    Frames frames;
    Emulator emulator;
    emulator.set_frame_observer(&frames);
    const std::vector<uint8_t> player = cp::saa_player(table);
    const uint8_t ret = 0xC9;
    emulator.load_block(player.data(), cp::origin, static_cast<int>(player.size()));
    emulator.load_block(&ret, cp::ret, 1);
    ASSERT_EQ(emulator.start(cr::rate, MixMode::Stereo, cp::init, cp::ret, cp::stack, 0, MachineType::Auto), 0);
    std::vector<float> left(4410), right(4410);
    float* outputs[2] = {left.data(), right.data()};
    emulator.render(outputs, 4410);
    uint8_t registers[32] = {};
    for (std::size_t i = 0; table[i] != cp::saa_end; i += 2)
        registers[table[i]] = table[i + 1];
    ASSERT_GT(frames.hashes.size(), 2u);
    EXPECT_EQ(frames.hashes.back(), FrameHash().add(registers, 32).finish(0));
}

}  // namespace

}  // namespace tonecast

// TurboSound Spectrums through the whole machine, with hand-assembled
// players: the second chip found by the look ahead (forced Spectrum too),
// each chip's channels where one chip puts them at half gain, each chip's
// own selected register, the pairs of -c separated and -p, no mix past full
// scale at full volume, a single-chip player that writes #FF unchanged, the
// frame hash of both chips, and a player whose first sound comes late.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <vector>

#include "endings/frame_hash.h"
#include "machine/chip_players.h"
#include "machine/chip_render.h"
#include "machine/frame_observer.h"

namespace tonecast {

namespace cp = chip_players;
namespace cr = chip_render;

namespace {

// Every tone and noise off: a channel gives its volume as a steady level.
std::vector<uint8_t> steady_table(const std::vector<std::pair<int, int>>& channels)  // (chip, channel) at volume 15
{
    std::vector<uint8_t> table;
    for (const uint8_t chip : {cp::ts_second, cp::ts_first}) {
        table.insert(table.end(), {chip, 0x07, 0x3F});
        for (const auto& [c, channel] : channels)
            if ((c == 1) == (chip == cp::ts_second))
                table.insert(table.end(), {static_cast<uint8_t>(8 + channel), 0x0F});
    }
    table.push_back(cp::ay_end);
    return table;
}

struct PlacementCase {
    const char* name;
    int chip;
    int channel;
    double left;
    double right;
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << c.name;
}

class TurboSoundPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(TurboSoundPlacement, EachChipAsOneAtHalfGain)
{
    const PlacementCase c = GetParam();
    const std::vector<uint8_t> player = cp::ay_player(steady_table({{c.chip, c.channel}}));
    for (const MachineType machine : {MachineType::Auto, MachineType::Zx}) {
        const cr::Run r = cr::run(player, 8820, cr::options(machine));
        ASSERT_EQ(r.started, 0);
        EXPECT_TRUE(r.emulator->is_turbosound());
        if (machine == MachineType::Auto) {
            EXPECT_EQ(r.emulator->get_detected_machine(), DetectedMachine::ZxTurboSound);
        }
        EXPECT_NEAR(cr::steady(r.channels[0]), c.left, 1.0);
        EXPECT_NEAR(cr::steady(r.channels[1]), c.right, 1.0);
    }
    const cr::Run split = cr::run(player, 8820, cr::options(MachineType::Auto, MixMode::Separated, 7, true));
    ASSERT_EQ(split.channels.size(), 6u);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(cr::steady(split.channels[static_cast<std::size_t>(k)]), k == 3 * c.chip + c.channel ? 16384.0 : 0.0,
                    1.0)
            << "file " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(TurboSound, TurboSoundPlacement,
                         testing::Values(PlacementCase{"FirstA", 0, 0, 8192.0, 0.0},
                                         PlacementCase{"SecondA", 1, 0, 8192.0, 0.0},
                                         PlacementCase{"FirstB", 0, 1, 4096.0, 4096.0},
                                         PlacementCase{"SecondB", 1, 1, 4096.0, 4096.0},
                                         PlacementCase{"SecondC", 1, 2, 0.0, 8192.0}),
                         [](const testing::TestParamInfo<PlacementCase>& param_info) { return param_info.param.name; });

// Chip 2 selects register 8, chip 1 register 10, then each gets a data
// write: each chip kept its own selection.
TEST(TurboSound, EachChipKeepsItsSelectedRegister)
{
    const std::vector<uint8_t> table = {cp::ts_second, 0x07, 0x3F, cp::ts_first, 0x07, 0x3F,
                                        cp::ts_second, cp::ay_select_only, 0x08, cp::ts_first, cp::ay_select_only, 0x0A,
                                        cp::ts_second, cp::ay_data_only, 0x0F, cp::ts_first, cp::ay_data_only, 0x0F,
                                        cp::ay_end};
    const cr::Run r = cr::run(cp::ay_player(table), 8820);
    ASSERT_EQ(r.started, 0);
    EXPECT_NEAR(cr::steady(r.channels[0]), 8192.0, 1.0) << "chip 2's A";
    EXPECT_NEAR(cr::steady(r.channels[1]), 8192.0, 1.0) << "chip 1's C";
}

// Both chips at full volume on every channel reach what one chip does.
TEST(TurboSound, FullVolumeNeverPassesOneChip)
{
    const std::vector<uint8_t> player =
        cp::ay_player(steady_table({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
    const cr::Run mono = cr::run(player, 8820, cr::options(MachineType::Auto, MixMode::Mono));
    EXPECT_NEAR(cr::steady(mono.channels[0]), 24576.0, 1.0);
    const cr::Run stereo = cr::run(player, 8820, cr::options(MachineType::Auto, MixMode::Stereo));
    const cr::Run pairs = cr::run(player, 8820, cr::options(MachineType::Auto, MixMode::Separated));
    ASSERT_EQ(pairs.channels.size(), 3u);
    for (const cr::Run* r : {&mono, &stereo, &pairs})
        for (const std::vector<float>& channel : r->channels)
            EXPECT_LE(cr::peak(channel), 24576.0 * 1.2) << "the step's overshoot at most";
    EXPECT_NEAR(cr::steady(stereo.channels[0]), 24576.0, 1.0);
    EXPECT_NEAR(cr::steady(stereo.channels[1]), 24576.0, 1.0);
    for (const std::vector<float>& file : pairs.channels)
        EXPECT_NEAR(cr::steady(file), 16384.0, 1.0);
}

// -c separated: file k holds both chips' channel k; -p masks both.
TEST(TurboSound, SeparatedPairsAndMask)
{
    const std::vector<uint8_t> player = cp::ay_player(steady_table({{1, 0}, {0, 2}}));
    const cr::Run pairs = cr::run(player, 8820, cr::options(MachineType::Auto, MixMode::Separated));
    EXPECT_NEAR(cr::steady(pairs.channels[0]), 8192.0, 1.0);
    EXPECT_NEAR(cr::steady(pairs.channels[1]), 0.0, 1.0);
    EXPECT_NEAR(cr::steady(pairs.channels[2]), 8192.0, 1.0);
    const cr::Run only_a = cr::run(player, 8820, cr::options(MachineType::Auto, MixMode::Stereo, 1));
    EXPECT_NEAR(cr::steady(only_a.channels[0]), 8192.0, 1.0);
    EXPECT_NEAR(cr::steady(only_a.channels[1]), 0.0, 1.0);
    const cr::Run only_c = cr::run(player, 8820, cr::options(MachineType::Auto, MixMode::Stereo, 4));
    EXPECT_NEAR(cr::steady(only_c.channels[0]), 0.0, 1.0);
    EXPECT_NEAR(cr::steady(only_c.channels[1]), 8192.0, 1.0);
}

// #FF alone selects register 15 of a single chip, as it always did: no
// second chip, the single chip's gain.
TEST(TurboSound, SingleChipPlayerWritingFFStaysOneChip)
{
    const std::vector<uint8_t> table = {cp::ts_first, 0x07, 0x3F, 0x08, 0x0F, cp::ay_end};
    const cr::Run r = cr::run(cp::ay_player(table), 8820);
    ASSERT_EQ(r.started, 0);
    EXPECT_EQ(r.emulator->get_detected_machine(), DetectedMachine::Zx);
    EXPECT_FALSE(r.emulator->is_turbosound());
    EXPECT_NEAR(cr::steady(r.channels[0]), 16384.0, 1.0);
}

class Frames final : public FrameObserver {
public:
    void frame(uint64_t state) override { hashes.push_back(state); }
    std::vector<uint64_t> hashes;
};

TEST(TurboSound, FramesHashBothChips)
{
    const std::vector<uint8_t> player = cp::ay_player(steady_table({{1, 0}, {0, 2}}));
    Frames frames;
    Emulator emulator;
    emulator.set_frame_observer(&frames);
    const uint8_t ret = 0xC9;
    emulator.load_block(player.data(), cp::origin, static_cast<int>(player.size()));
    emulator.load_block(&ret, cp::ret, 1);
    ASSERT_EQ(emulator.start(cr::rate, MixMode::Stereo, cp::init, cp::ret, cp::stack, 0, MachineType::Auto), 0);
    std::vector<float> left(4410), right(4410);
    float* outputs[2] = {left.data(), right.data()};
    emulator.render(outputs, 4410);
    uint8_t first[16] = {};
    uint8_t second[16] = {};
    first[7] = second[7] = 0x3F;
    first[10] = 0x0F;
    second[8] = 0x0F;
    ASSERT_GT(frames.hashes.size(), 2u);
    EXPECT_EQ(frames.hashes.back(), FrameHash().add(first, 16).add(second, 16).finish(0));
}

// A first write 75 frames in (1.5 s at 4 MHz, past the 1 s budget) is found,
// and the song starts over: silence until the write, at the Spectrum's
// timing (75 frames of 69888 T-states, 1.5 s), then the note.
TEST(LateStart, FirstSoundPastTheBudgetPlaysWithItsSilence)
{
    const std::vector<uint8_t> table = {0x07, 0x3F, 0x08, 0x0F, cp::ay_end};
    cr::Options options;
    options.interrupt = cp::late_interrupt;
    options.extra_blocks = {{cp::late_interrupt, cp::late_trigger(75)}};
    // init is the player itself: it writes at once, so keep it for the
    // interrupt and give init a RET.
    std::vector<uint8_t> player = cp::ay_player(table);
    cr::Run r;
    {
        const uint8_t ret = 0xC9;
        r.emulator->load_block(player.data(), cp::origin, static_cast<int>(player.size()));
        r.emulator->load_block(&ret, cp::ret, 1);
        const std::vector<uint8_t> trigger = cp::late_trigger(75);
        r.emulator->load_block(trigger.data(), cp::late_interrupt, static_cast<int>(trigger.size()));
        r.started = r.emulator->start(cr::rate, MixMode::Stereo, cp::ret, cp::late_interrupt, cp::stack, 0,
                                      MachineType::Auto);
    }
    ASSERT_EQ(r.started, 0);
    EXPECT_EQ(r.emulator->get_detected_machine(), DetectedMachine::Zx);
    std::vector<float> left(2 * 44100), right(2 * 44100);
    float* outputs[2] = {left.data(), right.data()};
    r.emulator->render(outputs, 2 * 44100);
    const double expected = 75 * 69888 / 3494400.0;
    const std::size_t onset = static_cast<std::size_t>(
        std::find_if(left.begin(), left.end(), [](float v) { return v > 8192.0f; }) - left.begin());
    EXPECT_NEAR(onset / cr::rate, expected, 0.03);
    EXPECT_EQ(cr::peak(std::vector<float>(left.begin(), left.begin() + 44100)), 0.0) << "silence before";
    EXPECT_NEAR(cr::steady(left, 80000), 16384.0, 1.0);
}

}  // namespace

}  // namespace tonecast

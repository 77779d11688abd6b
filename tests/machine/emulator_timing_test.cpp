/*
 * Runs small assembled players through the emulator and compares clocks, interrupt counts, chip
 * samples and rendered output with figures worked out in advance. Each test that runs a player
 * loads it, calls start with its init and play addresses and then reads results by rendering or
 * through a probe. Where no figures are given, as for the song, two emulators started alike are
 * compared sample by sample.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/asm/test_players.h"
#include "machine/emulator.h"
#include "machine/emulator_probe.h"

namespace tonecast {

namespace tp = test_players;

namespace {

constexpr uint16_t stack = 0xF000;

// Renders count samples per channel of mix in one call.
std::vector<std::vector<float>> render(Emulator& emu, MixMode mix, int count)
{
    // The channels get their full length before the pointers are taken, so no later resize can
    // leave render writing to freed memory.
    std::vector<std::vector<float>> channels(Emulator::get_channel_count(mix), std::vector<float>(count));
    std::vector<float*> outputs;
    for (auto& channel : channels)
        outputs.push_back(channel.data());
    emu.render(outputs.data(), count);
    return channels;
}

// The start is checked with EXPECT_EQ because gtest's ASSERT macros need a function that returns
// void; after a failed start the emulator is still returned and the test goes on.
std::unique_ptr<Emulator> start_steps(MachineType machine)
{
    auto emu = make_emulator();
    load_player(*emu, tp::levels::image, tp::levels::origin);
    EXPECT_EQ(emu->start(44100.0, MixMode::Mono, tp::levels::steps_init, tp::levels::steps_play, stack, 0, machine), 0);
    return emu;
}

TEST(EmulatorTimingTest, MachineTypeSetsClocksAndBuffers)
{
    // int_period is the CPU clock over 50 Hz: 3494400 / 50 = 69888 and 4000000 / 50 = 80000. A
    // next_int_time of 0 marks a forced machine.
    const struct {
        MachineType machine;
        bool cpc_player;
        PortMapping mapping;
        double cpu_clock, chip_clock;
        int int_period, fifo_capacity, next_int_time;
    } cases[] = {
        // Detection on the first sound-port write: the Spectrum one at T = 38
        // pulls the pending interrupt (80000) in to 38 + 69888.
        {MachineType::Auto, false, PortMapping::Zx, 3494400.0, 1773400.0, 69888, 6541, 38 + 69888},
        {MachineType::Auto, true, PortMapping::Cpc, 4000000.0, 1000000.0, 80000, 4125, 80000},
        {MachineType::Zx, false, PortMapping::Zx, 3494400.0, 1773400.0, 69888, 6541, 0},
        {MachineType::Cpc, true, PortMapping::Cpc, 4000000.0, 1000000.0, 80000, 4125, 0},
        {MachineType::Zcpc, false, PortMapping::Zx, 4000000.0, 2000000.0, 80000, 7250, 0},
        // A value outside the enumeration is detected like Auto.
        {static_cast<MachineType>(9), true, PortMapping::Cpc, 4000000.0, 1000000.0, 80000, 4125, 80000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.machine) * 10 + c.cpc_player);
        auto emu = make_emulator();
        EmulatorProbe probe(*emu);
        load_player(*emu, tp::levels::image, tp::levels::origin);
        load_player(*emu, tp::cpc::image, tp::cpc::origin);
        const uint16_t init = c.cpc_player ? tp::cpc::cpc_init : tp::levels::steps_init;
        const uint16_t play = c.cpc_player ? tp::cpc::cpc_play : tp::levels::steps_play;
        ASSERT_EQ(emu->start(44100.0, MixMode::Mono, init, play, stack, 0, c.machine), 0);
        EXPECT_EQ(probe.port_mapping(), c.mapping);
        EXPECT_EQ(probe.cpu_clock(), c.cpu_clock);
        EXPECT_EQ(probe.chip_clock(), c.chip_clock);
        EXPECT_EQ(probe.int_period(), c.int_period);
        EXPECT_EQ(probe.fifo_capacity(), c.fifo_capacity);
        EXPECT_EQ(probe.next_int_time(), c.next_int_time);
        if (c.next_int_time == 0) {
            EXPECT_EQ(probe.cur_time(), 0) << "a forced machine runs nothing in start";
        }
    }
}

TEST(EmulatorTimingTest, DetectionGivesUpAfterTheLateBudget)
{
    auto emu = make_emulator();
    EmulatorProbe probe(*emu);
    // Recording is switched on before start, so that the empty record checked below comes from the
    // failed detection and not from recording being off.
    emu->set_debug_enabled(true);
    load_player(*emu, tp::interrupts::image, tp::interrupts::origin);
    EXPECT_EQ(emu->start(44100.0, MixMode::Stereo, tp::interrupts::silent_init, tp::interrupts::silent_play, stack,
                         0, MachineType::Auto),
              -1);
    // A silent player is followed for 60 s at the detection clock before it fails.
    EXPECT_GE(probe.cur_time(), MachineDetector::late_budget);
    EXPECT_LT(probe.cur_time(), MachineDetector::late_budget + 80000);
    EXPECT_EQ(probe.port_mapping(), PortMapping::Undetected);
    EXPECT_FALSE(emu->get_debug_info().has_port_writes()) << "undetected writes are not recorded";

    // Left open and decided: rendering without a running machine gives silence.
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    float* outputs[] = {left.data(), right.data()};
    // Only 63 of 64 samples are asked for: the 1.0 fill shows that the zeros were written by
    // render and that the last element was left alone.
    emu->render(outputs, 63);
    EXPECT_TRUE(std::all_of(left.begin(), left.begin() + 63, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(right.begin(), right.begin() + 63, [](float v) { return v == 0.0f; }));
    EXPECT_EQ(left[63], 1.0f);
    EXPECT_EQ(right[63], 1.0f);
}

TEST(EmulatorTimingTest, RenderBeforeStartGivesSilence)
{
    auto emu = make_emulator();
    std::vector<float> out(10, 5.0f);
    float* outputs[] = {out.data()};
    emu->render(outputs, 10);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

// Channel A of the steps player goes 0 -> 16384 -> 3285 -> 0 by writes that
// begin at T = 116, 1737 and 4958 (counted by hand in levels.asm). Each
// change must show at the first chip sample at or after its instruction's
// start: floor((T - T0) * chip_clock / cpu_clock / 8), T0 the start of sound.
TEST(EmulatorTimingTest, RegisterWriteTakesEffectAtTheStartOfItsInstruction)
{
    const struct {
        MachineType machine;
        int first[3]; // first sample index of 16384, 3285, 0
    } cases[] = {
        // 116 * 1773400 / 3494400 / 8 = 7.36, 1737: 110.19, 4958: 314.51
        {MachineType::Zx, {7, 110, 314}},
        // sound starts at the detecting write, T0 = 38: 4.95, 107.78, 312.10
        {MachineType::Auto, {4, 107, 312}},
        // 16 T-states per chip sample: 7.25, 108.56, 309.88
        {MachineType::Zcpc, {7, 108, 309}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.machine));
        auto emu = start_steps(c.machine);
        EmulatorProbe probe(*emu);
        // Count 0: nothing is pulled out, but the chip and the CPU move on.
        emu->render(nullptr, 0);
        emu->render(nullptr, 0);
        // As nothing was pulled out, index 0 is still the first chip sample after the start of
        // sound, which the indices in the table count from.
        const std::vector<int16_t> a = probe.fifo(0);
        ASSERT_GT(static_cast<int>(a.size()), c.first[2] + 10);
        const int levels[] = {16384, 3285, 0};
        int from = 0;
        int level = 0;
        // Each round checks the level held up to the next change. For Zx that is 0 for samples 0
        // to 6, 16384 for 7 to 109 and 3285 for 110 to 313; the loop after it checks the final 0
        // from 314 to 323.
        for (int k = 0; k < 3; ++k) {
            for (int i = from; i < c.first[k]; ++i)
                ASSERT_EQ(a[i], level) << "sample " << i;
            level = levels[k];
            from = c.first[k];
        }
        for (int i = from; i < from + 10; ++i)
            ASSERT_EQ(a[i], 0) << "sample " << i;
        for (int channel : {1, 2}) {
            const std::vector<int16_t> other = probe.fifo(channel);
            EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](int16_t v) { return v == 0; }));
        }
    }
}

TEST(EmulatorTimingTest, InterruptsComeOncePerPeriodFromOnePeriodOn)
{
    // The period is the CPU clock over the frequency, rounded to the nearest T-state: 4000000 /
    // 31.3 = 127795.53 gives 127796, and 4000000 / 300 = 13333.33 gives 13333.
    const struct {
        MachineType machine;
        double hz;
        bool mode2;
        int period;
    } cases[] = {
        {MachineType::Cpc, 50.0, false, 80000},   {MachineType::Zx, 50.0, false, 69888},
        {MachineType::Cpc, 100.0, false, 40000},  {MachineType::Cpc, 1.0, false, 4000000},
        {MachineType::Cpc, 31.3, false, 127796},  {MachineType::Zx, 50.0, true, 69888},
        {MachineType::Zcpc, 300.0, true, 13333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        auto emu = make_emulator();
        EmulatorProbe probe(*emu);
        load_player(*emu, tp::interrupts::image, tp::interrupts::origin);
        emu->set_interrupt_freq(c.hz);
        const uint16_t init = c.mode2 ? tp::interrupts::im2_init : tp::interrupts::irq_init;
        const uint16_t play = c.mode2 ? 0 : tp::interrupts::irq_play;
        ASSERT_EQ(emu->start(22050.0, MixMode::Mono, init, play, stack, 0, c.machine), 0);
        EXPECT_EQ(probe.int_period(), c.period);
        // 55125 samples at 22050 Hz are 2.5 s, long enough for two interrupts after the lost one
        // even at 1 Hz, which the last check needs.
        render(*emu, MixMode::Mono, 22050 * 5 / 2);
        // The interrupt at time 0 meets DI and is lost; the k-th after it is
        // presented at k periods, which the halted player reaches exactly.
        const int counted = probe.peek16(c.mode2 ? tp::interrupts::im2_counter : tp::interrupts::irq_counter);
        // The 1 taken off leaves out an interrupt due exactly at the current time, which has not
        // been served yet. With a period of 4000000, a time of 8000000 gives 1 and 8000001 gives
        // 2.
        EXPECT_EQ(counted, (probe.cur_time() - 1) / c.period);
        EXPECT_GT(counted, 1);
    }
}

// Chord player: A, B, C held at 16384, 12721 and 9300.
TEST(EmulatorTimingTest, MixesApplyTheChannelMask)
{
    // Bits 0, 1 and 2 of the mask stand for A, B and C. In stereo A goes left, C right and half of
    // B to each side: 16384 + 6360 = 22744 and 9300 + 6360 = 15660.
    const struct {
        MixMode mix;
        int mask;
        std::vector<float> expected;
    } cases[] = {
        {MixMode::Mono, 0xFF, {19202}},           // (16384 + 12721 + 9300) >> 1
        {MixMode::Mono, 0x05, {12842}},           // A and C
        {MixMode::Mono, 0x02, {6360}},            // B alone
        {MixMode::Mono, 0x00, {0}},
        {MixMode::Mono, 0xF8, {0}},               // only bits 0 to 2 count
        {MixMode::Stereo, 0xFF, {22744, 15660}},  // B at half level on both sides
        {MixMode::Stereo, 0x02, {6360, 6360}},
        {MixMode::Stereo, 0x05, {16384, 9300}},
        {MixMode::Separated, 0x00, {16384, 12721, 9300}}, // no mask on separate channels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mix) * 1000 + c.mask);
        auto emu = make_emulator();
        load_player(*emu, tp::levels::image, tp::levels::origin);
        ASSERT_EQ(emu->start(44100.0, c.mix, tp::levels::chord_init, tp::levels::chord_play, stack, 0,
                             MachineType::Zx),
                  0);
        emu->set_channel_mask(c.mask);
        const auto out = render(*emu, c.mix, 2000);
        ASSERT_EQ(out.size(), c.expected.size());
        // Only the second half of the 2000 samples is compared; the first 1000, about 23 ms, give
        // the player time to set its volumes and the output time to settle.
        for (std::size_t ch = 0; ch < out.size(); ++ch)
            for (int i = 1000; i < 2000; ++i)
                ASSERT_NEAR(out[ch][i], c.expected[ch], 0.05) << "channel " << ch << " sample " << i;
    }
}

std::unique_ptr<Emulator> start_song(MixMode mix)
{
    auto emu = make_emulator();
    load_player(*emu, tp::song::image, tp::song::origin);
    EXPECT_EQ(emu->start(44100.0, mix, tp::song::song_init, tp::song::song_play, stack, 0, MachineType::Zx), 0);
    return emu;
}

TEST(EmulatorTimingTest, RenderDeliversExactCountsWhateverTheCallSizes)
{
    const int total = 60000;
    auto whole = start_song(MixMode::Separated);
    const auto reference = render(*whole, MixMode::Separated, total);

    auto pieces = start_song(MixMode::Separated);
    std::vector<std::vector<float>> joined(3);
    // Mixes empty, tiny and large calls. One round adds up to 30776 samples, so the second round
    // reaches 60000 and its last call is cut from 2103 to 551.
    const int sizes[] = {1, 2, 3, 0, 1023, 1024, 1025, 7, 16384, 0, 5000, 1, 2101, 2102, 2103};
    int done = 0;
    for (int k = 0; done < total; ++k) {
        const int count = std::min(sizes[k % 15], total - done);
        // One buffer holds three runs of count + 1 cells, the last cell of each being the guard.
        // With a count of 0 each pointer points straight at its guard, so even an empty call is
        // checked.
        std::vector<float> guard(3 * (count + 1), -12345.0f);
        float* outputs[] = {&guard[0], &guard[count + 1], &guard[2 * (count + 1)]};
        pieces->render(outputs, count);
        for (int ch = 0; ch < 3; ++ch) {
            ASSERT_EQ(outputs[ch][count], -12345.0f) << "wrote past the count";
            joined[ch].insert(joined[ch].end(), outputs[ch], outputs[ch] + count);
        }
        done += count;
    }
    for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(joined[ch], reference[ch]) << "channel " << ch;
    // Two silent outputs would match as well, so the reference must also reach a real level.
    const auto peak = *std::max_element(reference[0].begin(), reference[0].end());
    EXPECT_GT(peak, 10000.0f) << "the song must actually sound";
}

TEST(EmulatorTimingTest, TimeWrapIsSeamless)
{
    auto plain = start_song(MixMode::Mono);
    auto wrapped = start_song(MixMode::Mono);
    EmulatorProbe plain_probe(*plain);
    EmulatorProbe wrapped_probe(*wrapped);
    // 200000 T-states before the wrap are about 57 ms at 3494400 Hz, while one block of 11025
    // samples lasts 250 ms, so the wrap falls inside the first block.
    const int shift = 0x3FFFFFFF - 200000; // wraps within the first few slices
    wrapped_probe.shift_time(shift);

    for (int block = 0; block < 8; ++block) {
        const auto a = render(*plain, MixMode::Mono, 11025);
        const auto b = render(*wrapped, MixMode::Mono, 11025);
        ASSERT_EQ(a[0], b[0]) << "block " << block;
    }
    EXPECT_LT(wrapped_probe.cur_time(), 0x3FFFFFFF - 200000) << "the counters were rebased";
    // Exactly one rebase by 0x3FFFFFFF took place, so the shifted time ends 200000 T-states behind
    // the plain one.
    EXPECT_EQ(wrapped_probe.cur_time(), plain_probe.cur_time() + shift - 0x3FFFFFFF);
    // The distance to the next interrupt is the same on both sides only if the rebase moved both
    // times by the same amount.
    EXPECT_EQ(wrapped_probe.next_int_time() - wrapped_probe.cur_time(),
              plain_probe.next_int_time() - plain_probe.cur_time());
    EXPECT_EQ(plain_probe.peek16(tp::song::song_counter), wrapped_probe.peek16(tp::song::song_counter));
}

} // namespace

}  // namespace tonecast

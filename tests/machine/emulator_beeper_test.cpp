// The Spectrum's speaker through the whole machine: pitch and pulse width
// measured in the output, its place in each mix, a border write that must
// add nothing, beeper tunes found by detection, and the idle bus's #FF
// that players in interrupt modes 0 and 2 need.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "machine/asm/test_players.h"
#include "machine/emulator.h"

namespace tonecast {

namespace tp = test_players;

namespace {

constexpr double rate = 44100.0;
constexpr double zx_cpu_clock = 3494400.0;

struct Player {
    const uint8_t* image;
    std::size_t size;
    uint16_t origin;
    uint16_t init;
    uint16_t interrupt;
};

template <std::size_t N>
Player player(const uint8_t (&image)[N], uint16_t origin, uint16_t init, uint16_t interrupt = 0)
{
    return {image, N, origin, init, interrupt};
}

struct Rendered {
    int started;
    std::vector<std::vector<float>> channels;
};

Rendered render(const Player& p, MachineType machine, MixMode mix, int samples, int mask = 7)
{
    auto emulator = std::make_unique<Emulator>();
    emulator->load_block(p.image, p.origin, static_cast<int>(p.size));
    Rendered out;
    out.started = emulator->start(rate, mix, p.init, p.interrupt, 0xF000, 0, machine);
    emulator->set_channel_mask(mask);
    const int channels = Emulator::get_channel_count(mix);
    out.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(samples)));
    float* outputs[3] = {};
    for (int c = 0; c < channels; ++c)
        outputs[c] = out.channels[static_cast<std::size_t>(c)].data();
    if (out.started == 0)
        emulator->render(outputs, samples);
    return out;
}

// Times (in samples) where x crosses the middle of its range, rising or
// falling, interpolated between samples; the first 0.1 s is left out.
std::vector<double> crossings(const std::vector<float>& x, bool rising)
{
    const auto [low, high] = std::minmax_element(x.begin() + 4410, x.end());
    const double middle = (*low + *high) / 2.0;
    std::vector<double> times;
    for (std::size_t i = 4410; i + 1 < x.size(); ++i) {
        const double a = x[i] - middle;
        const double b = x[i + 1] - middle;
        if (rising ? (a < 0.0 && b >= 0.0) : (a >= 0.0 && b < 0.0))
            times.push_back(static_cast<double>(i) + a / (a - b));
    }
    return times;
}

// The levels a square wave settles at: the medians of the samples above
// and below the middle of its range (its overshoots are few and brief).
std::pair<double, double> settled_levels(const std::vector<float>& x)
{
    const auto [low, high] = std::minmax_element(x.begin() + 4410, x.end());
    const double middle = (*low + *high) / 2.0;
    std::vector<float> above;
    std::vector<float> below;
    for (auto v = x.begin() + 4410; v != x.end(); ++v)
        (*v >= middle ? above : below).push_back(*v);
    std::nth_element(above.begin(), above.begin() + above.size() / 2, above.end());
    std::nth_element(below.begin(), below.begin() + below.size() / 2, below.end());
    return {below[below.size() / 2], above[above.size() / 2]};
}

double frequency(const std::vector<float>& x)
{
    const std::vector<double> t = crossings(x, true);
    return t.size() < 2 ? 0.0 : (t.size() - 1) * rate / (t.back() - t.front());
}

// Edges exactly N T-states apart give exactly cpu_clock / (2 N) Hz, whether
// the machine is forced or a beeper tune is found by detection.
TEST(EmulatorBeeper, SquareWavePitchIsExact)
{
    const double half_period = 32 + 13 * tp::beeper::square_delay;
    for (MachineType machine : {MachineType::Zx, MachineType::Auto}) {
        const Rendered out = render(player(tp::beeper::image, tp::beeper::origin, tp::beeper::square_init), machine,
                                    MixMode::Mono, 3 * 44100);
        ASSERT_EQ(out.started, 0);
        EXPECT_NEAR(frequency(out.channels[0]) / (zx_cpu_clock / (2.0 * half_period)), 1.0, 1e-5);
        // Half of one channel's full swing in the mono mix, as channel B.
        const auto [low, high] = settled_levels(out.channels[0]);
        EXPECT_NEAR(high - low, 8192.0, 8192.0 * 0.03);
    }
}

TEST(EmulatorBeeper, PulseWidthFollowsTheEdges)
{
    const double high_time = 20 + 13 * tp::beeper::pulse_high;
    const double low_time = 32 + 13 * tp::beeper::pulse_low;
    const Rendered out = render(player(tp::beeper::image, tp::beeper::origin, tp::beeper::pulse_init), MachineType::Zx,
                                MixMode::Mono, 2 * 44100);
    ASSERT_EQ(out.started, 0);
    EXPECT_NEAR(frequency(out.channels[0]) / (zx_cpu_clock / (high_time + low_time)), 1.0, 1e-5);
    const std::vector<double> rises = crossings(out.channels[0], true);
    const std::vector<double> falls = crossings(out.channels[0], false);
    ASSERT_GT(rises.size(), 10u);
    double high = 0.0;
    int counted = 0;
    for (double rise : rises) {
        const auto fall = std::upper_bound(falls.begin(), falls.end(), rise);
        if (fall != falls.end()) {
            high += *fall - rise;
            ++counted;
        }
    }
    EXPECT_NEAR(high / counted / rate, high_time / zx_cpu_clock, 0.5 / rate);
}

// The speaker is mixed as channel B: in B's own output when separated,
// silent in the mono mix when B is masked.
TEST(EmulatorBeeper, MixedLikeChannelB)
{
    const Player square = player(tp::beeper::image, tp::beeper::origin, tp::beeper::square_init);
    const Rendered separated = render(square, MachineType::Zx, MixMode::Separated, 22050);
    ASSERT_EQ(separated.started, 0);
    const Rendered stereo = render(square, MachineType::Zx, MixMode::Stereo, 22050);
    const Rendered mono = render(square, MachineType::Zx, MixMode::Mono, 22050);
    for (std::size_t i = 0; i < 22050; ++i) {
        ASSERT_EQ(separated.channels[0][i], 0.0f);
        ASSERT_EQ(separated.channels[2][i], 0.0f);
        ASSERT_NEAR(stereo.channels[0][i], separated.channels[1][i] * 0.5f, 0.01f);
        ASSERT_EQ(stereo.channels[0][i], stereo.channels[1][i]);
        ASSERT_EQ(mono.channels[0][i], stereo.channels[0][i]);
    }
    const auto [low, high] = settled_levels(separated.channels[1]);
    EXPECT_NEAR(high - low, 16384.0, 16384.0 * 0.03);
    const Rendered masked = render(square, MachineType::Zx, MixMode::Mono, 22050, 5);
    const auto [quiet_low, quiet_high] = std::minmax_element(masked.channels[0].begin(), masked.channels[0].end());
    EXPECT_EQ(*quiet_low, 0.0f);
    EXPECT_EQ(*quiet_high, 0.0f);
}

// One write to the border sets the speaker's starting level and nothing
// else: the tone after it has the bits of the same tone without it.
TEST(EmulatorBeeper, OneBorderWriteAddsNothing)
{
    for (MachineType machine : {MachineType::Zx, MachineType::Auto}) {
        for (MixMode mix : {MixMode::Mono, MixMode::Stereo, MixMode::Separated}) {
            const Rendered border = render(player(tp::beeper::image, tp::beeper::origin, tp::beeper::border_init,
                                                  tp::beeper::tone_play),
                                           machine, mix, 8000);
            const Rendered unheard = render(player(tp::beeper::image, tp::beeper::origin, tp::beeper::unheard_init,
                                                   tp::beeper::tone_play),
                                            machine, mix, 8000);
            ASSERT_EQ(border.started, 0);
            ASSERT_EQ(unheard.started, 0);
            EXPECT_EQ(border.channels, unheard.channels);
            EXPECT_GT(*std::max_element(border.channels[0].begin(), border.channels[0].end()), 1000.0f);
        }
    }
}

// Init routines that wait for interrupts before the stub sets the player's
// mode (mode 0), and a mode 2 vector at I * 256 + #FF: both start and sound.
TEST(EmulatorBeeper, IdleBusByteServesModes0And2)
{
    for (const Player& p : {player(tp::im_modes::image, tp::im_modes::origin, tp::im_modes::im0_init,
                                   tp::im_modes::im0_play),
                            player(tp::im_modes::image, tp::im_modes::origin, tp::im_modes::im2_ff_init)}) {
        const Rendered out = render(p, MachineType::Auto, MixMode::Mono, 22050);
        ASSERT_EQ(out.started, 0);
        EXPECT_GT(*std::max_element(out.channels[0].begin(), out.channels[0].end()), 1000.0f);
    }
}

}  // namespace

}  // namespace tonecast

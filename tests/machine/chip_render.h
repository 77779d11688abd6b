/*
 * Loads a player into a fresh Emulator, starts it and renders one vector of samples per output,
 * which the other functions reduce to a level, a peak, a frequency or a pair of levels. Check
 * started before measuring, because a failed start leaves channels empty. The functions that look
 * for the middle of a wave skip the first 4410 samples, so they need a longer vector than that.
 */
#pragma once

// Runs the chip players of chip_players.h on an Emulator and measures its
// raw output (the resampler's, before any DC filter).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "machine/chip_players.h"
#include "machine/emulator.h"

namespace tonecast::chip_render {

constexpr double rate = 44100.0;

struct Run {
    std::unique_ptr<Emulator> emulator = std::make_unique<Emulator>();
    // Holds what start returned; 0 is success.
    int started = -1;
    std::vector<std::vector<float>> channels;
};

struct Options {
    MachineType machine = MachineType::Auto;
    MixMode mix = MixMode::Stereo;
    int mask = 7;
    bool split = false;
    uint16_t interrupt = chip_players::ret;
    // Address and bytes of further blocks, such as late_trigger at late_interrupt, with interrupt
    // then set to that address.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> extra_blocks;
};

inline Options options(MachineType machine, MixMode mix = MixMode::Stereo, int mask = 7, bool split = false)
{
    Options o;
    o.machine = machine;
    o.mix = mix;
    o.mask = mask;
    o.split = split;
    return o;
}

inline Run run(const std::vector<uint8_t>& player, int samples, const Options& options = {})
{
    Run r;
    const uint8_t ret = 0xC9;
    r.emulator->load_block(player.data(), chip_players::origin, static_cast<int>(player.size()));
    // This single byte at 0x7FFF ends just below the player's origin, so the two blocks do not
    // overlap.
    r.emulator->load_block(&ret, chip_players::ret, 1);
    for (const auto& [address, bytes] : options.extra_blocks)
        r.emulator->load_block(bytes.data(), address, static_cast<int>(bytes.size()));
    r.emulator->set_split_channels(options.split);
    r.started = r.emulator->start(rate, options.mix, chip_players::init, options.interrupt, chip_players::stack, 0,
                                  options.machine);
    r.emulator->set_channel_mask(options.mask);
    if (r.started != 0)
        return r;
    const int outputs = r.emulator->get_output_count();
    r.channels.assign(static_cast<std::size_t>(outputs), std::vector<float>(static_cast<std::size_t>(samples)));
    // One slot for each possible output; those past the actual count stay null.
    float* pointers[SoundPath::max_outputs] = {};
    for (int c = 0; c < outputs; ++c)
        pointers[c] = r.channels[static_cast<std::size_t>(c)].data();
    r.emulator->render(pointers, samples);
    return r;
}

// The level of a steady output: its mean over the samples from 'from' on.
inline double steady(const std::vector<float>& x, std::size_t from = 2000)
{
    // x must be longer than from, since the divisor is the number of samples left.
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += x[i];
    return sum / static_cast<double>(x.size() - from);
}

inline double peak(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

// Rising crossings of the middle of the range, interpolated, after 0.1 s.
inline std::vector<double> rising_crossings(const std::vector<float>& x)
{
    const std::size_t skip = static_cast<std::size_t>(rate / 10);
    const auto [low, high] = std::minmax_element(x.begin() + static_cast<std::ptrdiff_t>(skip), x.end());
    const double middle = (*low + *high) / 2.0;
    std::vector<double> times;
    for (std::size_t i = skip; i + 1 < x.size(); ++i) {
        const double a = x[i] - middle;
        const double b = x[i + 1] - middle;
        // The strict test on a counts a sample lying exactly on the middle once, and keeps a - b
        // from being zero. With a = -1 and b = 3 the crossing is at i + 0.25.
        if (a < 0.0 && b >= 0.0)
            times.push_back(static_cast<double>(i) + a / (a - b));
    }
    return times;
}

inline double frequency(const std::vector<float>& x)
{
    const std::vector<double> t = rising_crossings(x);
    // n crossings span n - 1 periods: 11 of them over 1000 samples give 10 * 44100 / 1000 = 441
    // Hz. Fewer than two give 0.
    return t.size() < 2 ? 0.0 : static_cast<double>(t.size() - 1) * rate / (t.back() - t.front());
}

// The two levels a square wave settles at: the medians above and below the
// middle of its range, after 0.1 s.
inline std::pair<double, double> square_levels(const std::vector<float>& x)
{
    const auto begin = x.begin() + static_cast<std::ptrdiff_t>(rate / 10);
    const auto [low, high] = std::minmax_element(begin, x.end());
    const double middle = (*low + *high) / 2.0;
    std::vector<float> above;
    std::vector<float> below;
    for (auto v = begin; v != x.end(); ++v)
        (*v >= middle ? above : below).push_back(*v);
    // A constant signal equals its own middle, so all of it goes to above and both levels are that
    // value.
    if (above.empty() || below.empty())
        return {middle, middle};
    // Medians keep brief overshoots at the edges from shifting the levels.
    std::nth_element(above.begin(), above.begin() + static_cast<std::ptrdiff_t>(above.size() / 2), above.end());
    std::nth_element(below.begin(), below.begin() + static_cast<std::ptrdiff_t>(below.size() / 2), below.end());
    return {below[below.size() / 2], above[above.size() / 2]};
}

}  // namespace tonecast::chip_render

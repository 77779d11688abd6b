#include "sound/beeper_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <random>

#include "dsp/radixel.h"
#include "sound/resampler_sqr.h"
#include "sound/step_residual.h"

namespace tonecast {

namespace {

constexpr double two_32 = 4294967296.0;

// A change of the chip's level at a chip sample and a speaker edge at the
// same time give the same output samples: the two sum as one mix.
TEST(BeeperSynth, AnEdgeMatchesTheResamplersStep)
{
    const double ratio = 44100.0 / 221675.0;
    const uint64_t step = static_cast<uint64_t>(std::floor(ratio * two_32));
    for (int at : {0, 1, 77, 1000, 1001}) {
        ResamplerSqr resampler;  // new: a reset keeps the ring's contents
        resampler.set_buffer_size(4096);
        resampler.set_ratio(ratio);
        std::vector<int16_t> input(4000, 0);
        for (std::size_t i = static_cast<std::size_t>(at); i < input.size(); ++i)
            input[i] = 16384;
        ASSERT_EQ(resampler.push(input.data(), static_cast<int>(input.size())), static_cast<int>(input.size()));
        std::vector<float> expected(static_cast<std::size_t>(resampler.get_available()));
        resampler.pull(expected.data(), static_cast<int>(expected.size()));

        BeeperSynth beeper;
        beeper.set_buffer_size(4096);
        EXPECT_FALSE(beeper.is_active());
        beeper.add_edge(static_cast<uint64_t>(at) * step, 16384.0f);
        EXPECT_TRUE(beeper.is_active());
        std::vector<float> got(expected.size());
        beeper.take(got.data(), static_cast<int>(got.size()));
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], expected[i], 0.02) << "edge at chip sample " << at << ", output " << i;
    }
}

// The literal form: every tap K at 32 (k + 1 - phase) points, interpolated
// from the stored residual, summed into a map of slots.
class PlainBeeper {
public:
    void add_edge(uint64_t time, float delta)
    {
        const uint64_t first = time >> 32;
        const uint32_t phase = static_cast<uint32_t>(time);
        const int j = static_cast<int>(phase >> 27);
        const float f = static_cast<float>(phase & ((1u << 27) - 1)) * (1.0f / 134217728.0f);
        changes[first] += delta;
        for (int k = 0; k < 16; ++k) {
            const int m = 32 * (k + 1) - j;
            residuals[first + static_cast<uint64_t>(k)] += (step_residual[m] + f * (step_residual[m - 1] - step_residual[m])) * delta;
        }
    }
    float next()
    {
        level += changes[slot];
        const float sample = level + residuals[slot];
        changes.erase(slot);
        residuals.erase(slot);
        ++slot;
        return sample;
    }

private:
    std::map<uint64_t, float> changes;
    std::map<uint64_t, float> residuals;
    uint64_t slot = 0;
    float level = 0.0f;
};

// The ring with its spill slots gives the literal form's bits, edges dense
// and sparse, across many laps of the ring.
TEST(BeeperSynth, RingGivesTheBitsOfThePlainForm)
{
    BeeperSynth beeper;
    beeper.set_buffer_size(300);
    PlainBeeper plain;
    std::mt19937_64 random(7);
    uint64_t time = 0;
    uint64_t taken = 0;
    std::vector<float> got(97);
    for (int round = 0; round < 2000; ++round) {
        // Edges up to 200 output periods ahead of the reader.
        while ((time >> 32) < taken + 200) {
            const uint64_t gap = round % 3 == 0 ? random() % (uint64_t{1} << 30) : random() % (uint64_t{24} << 32);
            time += gap + 1;
            const float delta = random() % 2 ? 16384.0f : -16384.0f;
            beeper.add_edge(time, delta);
            plain.add_edge(time, delta);
        }
        const int n = static_cast<int>(random() % got.size()) + 1;
        beeper.take(got.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(got[static_cast<std::size_t>(i)], plain.next()) << "round " << round << ", sample " << taken + i;
        taken += static_cast<uint64_t>(n);
    }
}

// Magnitudes of the Blackman-Harris windowed spectrum of x (length a power of two).
std::vector<double> spectrum(const std::vector<float>& x)
{
    const int n = static_cast<int>(x.size());
    AlignedArray<float> in = make_aligned_array<float>(static_cast<std::size_t>(n));
    AlignedArray<float> f = make_aligned_array<float>(static_cast<std::size_t>(n));
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * pi * i / n;
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        in[static_cast<std::size_t>(i)] = static_cast<float>(x[static_cast<std::size_t>(i)] * w);
    }
    Radixel<float> fft(n);
    fft.forward(f.get(), in.get());
    std::vector<double> magnitude(static_cast<std::size_t>(n / 2));
    for (int k = 1; k < n / 2; ++k)
        magnitude[static_cast<std::size_t>(k)] = std::hypot(f[static_cast<std::size_t>(k)], f[static_cast<std::size_t>(n / 2 + k)]);
    return magnitude;
}


class BeeperAliasing : public testing::TestWithParam<double> {};

// A square wave from exactly timed edges: every spectral line that is not
// one of its own harmonics (an alias of one above the output's Nyquist
// frequency) stays 50 dB below the fundamental.
TEST_P(BeeperAliasing, SquareWaveAliasesStayBelow50Dbc)
{
    const double rate = 44100.0;
    const double frequency = GetParam();
    const int n = 65536;
    const int warm_up = 256;
    BeeperSynth beeper;
    beeper.set_buffer_size(8192);
    std::vector<float> samples(static_cast<std::size_t>(n + warm_up));
    const double half_period = rate / (2.0 * frequency);  // in output periods
    int edge = 1;
    for (int taken = 0; taken < n + warm_up; taken += 256) {
        // Edges come a little ahead of the samples taken, as the emulator gives them.
        while ((edge * half_period) < taken + 1000.0) {
            beeper.add_edge(static_cast<uint64_t>(edge * half_period * two_32), edge % 2 ? 16384.0f : -16384.0f);
            ++edge;
        }
        beeper.take(samples.data() + taken, 256);
    }
    const std::vector<double> magnitude =
        spectrum(std::vector<float>(samples.begin() + warm_up, samples.begin() + warm_up + n));
    const double bin_hz = rate / n;
    const auto bin = [&](double hz) { return static_cast<int>(std::lround(hz / bin_hz)); };
    double fundamental = 0.0;
    for (int k = bin(frequency) - 2; k <= bin(frequency) + 2; ++k)
        fundamental = std::max(fundamental, magnitude[static_cast<std::size_t>(k)]);
    double third = 0.0;
    for (int k = bin(3 * frequency) - 2; k <= bin(3 * frequency) + 2; ++k)
        third = std::max(third, magnitude[static_cast<std::size_t>(k)]);
    if (3 * frequency < 0.35 * rate) {
        EXPECT_NEAR(20.0 * std::log10(third / fundamental), 20.0 * std::log10(1.0 / 3.0), 0.5);
    }

    double worst = 0.0;
    double worst_hz = 0.0;
    for (int k = 8; k < n / 2; ++k) {
        const double hz = k * bin_hz;
        const double harmonic = std::round(hz / frequency);
        if (static_cast<long>(harmonic) % 2 == 1 && std::fabs(hz - harmonic * frequency) < 8 * bin_hz)
            continue;
        if (magnitude[static_cast<std::size_t>(k)] > worst) {
            worst = magnitude[static_cast<std::size_t>(k)];
            worst_hz = hz;
        }
    }
    EXPECT_LT(20.0 * std::log10(worst / fundamental), -50.0) << "worst line at " << worst_hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Squares, BeeperAliasing, testing::Values(1000.0, 5000.0),
                         [](const testing::TestParamInfo<double>& param_info) {
                             return std::to_string(static_cast<int>(param_info.param)) + "Hz";
                         });

}  // namespace

}  // namespace tonecast

/*
 * Checks ResamplerSqr, which turns int16_t input into float output at a given ratio, against
 * settled levels, the step_residual table, exact sample counts and a one-sample-at-a-time
 * reference. A test builds its resampler, feeds it with push and drains it with pull, either
 * directly or through run, which alternates the two until the input is used up. push returns how
 * many inputs it took, fewer than offered once the store is full, so the caller resumes from
 * there. ResamplerSqrProbe compares internal state where outputs alone could hide a difference.
 */
#include "sound/resampler_sqr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "sound/resampler_sqr_probe.h"
#include "sound/step_residual.h"

namespace tonecast {

namespace {

const double chip_ratio = 44100.0 / 221675.0;

// Pushes all of input, pulling whenever the store fills; returns the output.
std::vector<float> run(ResamplerSqr& r, const std::vector<int16_t>& input, int chunk)
{
    std::vector<float> out;
    // Larger than the biggest store used with run (2102), so each pass empties the store and no
    // output is left behind after the last push.
    std::vector<float> block(4096);
    size_t pos = 0;
    int stalls = 0;
    while (pos < input.size()) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk), input.size() - pos));
        const int used = r.push(input.data() + pos, n);
        pos += static_cast<size_t>(used);
        const int got = std::min(r.get_available(), static_cast<int>(block.size()));
        r.pull(block.data(), got);
        out.insert(out.end(), block.begin(), block.begin() + got);
        // A pass is a stall only if it neither took input nor gave output. Two in a row fail the
        // test and leave the loop, which could otherwise spin forever.
        stalls = used == 0 && got == 0 ? stalls + 1 : 0;
        EXPECT_LT(stalls, 2) << "no progress";
        if (stalls >= 2)
            break;
    }
    return out;
}

std::vector<int16_t> square(int length, int half_period, int16_t low, int16_t high)
{
    std::vector<int16_t> v(static_cast<size_t>(length));
    // Starts high: with half_period 3, samples 0 to 2 are high and 3 to 5 low.
    for (int i = 0; i < length; ++i)
        v[static_cast<size_t>(i)] = (i / half_period) % 2 ? low : high;
    return v;
}

// Lets floats be compared by pattern, as == would accept 0.0 for -0.0 and reject a NaN against
// itself.
uint32_t bits_of(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

ResamplerSqr make(int size, double ratio)
{
    ResamplerSqr r;
    r.set_buffer_size(size);
    r.set_ratio(ratio);
    return r;
}

TEST(ResamplerSqrTest, ConstantLevelSettlesExactly)
{
    ResamplerSqr r = make(2102, chip_ratio);
    const std::vector<float> out = run(r, std::vector<int16_t>(20000, 1234), 1000);
    ASSERT_GT(out.size(), 3900u);
    // The first input is itself a step from 0 to 1234, which disturbs the first 15 outputs. After
    // those the level must be met exactly, with no rounding left over.
    for (size_t k = 16; k < out.size(); ++k)
        ASSERT_EQ(out[k], 1234.0f) << k;
}

TEST(ResamplerSqrTest, SingleStepAtPhaseZeroTracesTheStoredResidual)
{
    ResamplerSqr r = make(100, 0.5);
    const std::vector<float> out = run(r, std::vector<int16_t>(80, 1000), 80);
    ASSERT_EQ(out.size(), 40u);
    // The table has 32 entries per output period, so output k reads entry 32 * (k + 1): 32 for the
    // first, 480 for the last one disturbed.
    for (int k = 0; k < 15; ++k)
        EXPECT_NEAR(out[static_cast<size_t>(k)], 1000.0 * (1.0 + step_residual[32 * (k + 1)]), 1e-3) << k;
    for (size_t k = 15; k < out.size(); ++k)
        EXPECT_EQ(out[k], 1000.0f) << k;
    // The shape: a quick rise, the overshoot, settling.
    EXPECT_LT(out[0], 200.0f);
    EXPECT_GT(out[2], 1150.0f);
}

TEST(ResamplerSqrTest, ChangeWithinAPeriodIsPlacedAtItsPhase)
{
    // The change comes after `before` inputs, at the phase that many steps
    // reach: j/32 of a period plus the fraction f of a 32nd.
    struct Case {
        double ratio;
        int before;
        int j;
        double f;
    };
    // The phase is before * ratio: 2 * 0.25 is 16/32, 1 * 0.3 is 9.6/32 (j 9, f 0.6), and 3 * 0.3
    // is 28.8/32 (j 28, f 0.8).
    const Case cases[] = {{0.25, 2, 16, 0.0}, {0.3, 1, 9, 0.6}, {0.3, 3, 28, 0.8}};
    for (const Case& c : cases) {
        ResamplerSqr r = make(100, c.ratio);
        std::vector<int16_t> input(200, 500);
        for (int i = 0; i < c.before; ++i)
            input[static_cast<size_t>(i)] = 0;
        const std::vector<float> out = run(r, input, 200);
        ASSERT_GE(out.size(), 16u);
        for (int k = 0; k < 15; ++k) {
            // The distance from change to output in 32nds, before f is taken off. For j 9, f 0.6
            // and k 0, m is 23 and the true distance 22.4, hence the interpolation towards entry m
            // - 1.
            const int m = 32 * (k + 1) - c.j;
            const double residual = step_residual[m] + c.f * (step_residual[m - 1] - step_residual[m]);
            EXPECT_NEAR(out[static_cast<size_t>(k)], 500.0 * (1.0 + residual), 2e-3) << c.ratio << " " << k;
        }
    }
}

TEST(ResamplerSqrTest, FullStoreStopsRightAfterTheFillingSample)
{
    ResamplerSqr r = make(10, 0.5);
    std::vector<int16_t> input = square(100, 3, 0, 700);
    EXPECT_EQ(r.push(input.data(), 100), 20);
    EXPECT_EQ(r.get_available(), 10);
    EXPECT_EQ(r.push(input.data() + 20, 80), 0);
    EXPECT_EQ(r.push(input.data() + 20, 0), 0);
    float out[4];
    r.pull(out, 4);
    EXPECT_EQ(r.get_available(), 6);
    // Four freed places at two inputs each.
    EXPECT_EQ(r.push(input.data() + 20, 80), 8);
}

TEST(ResamplerSqrTest, ZeroCountLeavesTheStateAlone)
{
    ResamplerSqr r = make(50, 0.3);
    std::vector<int16_t> input = square(37, 4, -300, 900);
    // 37 * 0.3 = 11.1 leaves finished outputs waiting and a phase between two outputs, so a push
    // that reset or advanced anything would show.
    r.push(input.data(), 37);
    const std::vector<int64_t> before = ResamplerSqrProbe::state(r);
    EXPECT_EQ(r.push(input.data(), 0), 0);
    EXPECT_EQ(r.push(input.data(), -3), 0);
    EXPECT_EQ(ResamplerSqrProbe::state(r), before);
}

TEST(ResamplerSqrTest, HalfRatioFinishesOneSampleEverySecondInput)
{
    ResamplerSqr r = make(100, 0.5);
    const int16_t x = 42;
    for (int i = 1; i <= 60; ++i) {
        ASSERT_EQ(r.push(&x, 1), 1);
        ASSERT_EQ(r.get_available(), i / 2) << i;
    }
}

TEST(ResamplerSqrTest, RingWrapKeepsTheSpilledTaps)
{
    // A small ring that wraps often against one large enough never to wrap.
    const std::vector<int16_t> input = square(3000, 7, -2000, 3000);
    // A change reaches 15 outputs ahead, far beyond three places, so its share in unfinished
    // outputs must survive each wrap. The large ring needs only about 597 places.
    ResamplerSqr small = make(3, chip_ratio);
    ResamplerSqr large = make(1000, chip_ratio);
    const std::vector<float> a = run(small, input, 5);
    const std::vector<float> b = run(large, input, 3000);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(a[k], b[k]) << k;
}

TEST(ResamplerSqrTest, RatioOneKeepsRateAndPitch)
{
    // 1000000 Hz chip at 125000 Hz output.
    ResamplerSqr r = make(2102, 125000.0 / (1000000.0 * 0.125));
    const int n = 100000;
    const std::vector<float> out = run(r, square(n, 50, 0, 8000), 700);
    // A ratio of 1 would need a step of 2^32, one more than uint32_t holds, so the phase lags
    // slightly and one output may be missing.
    EXPECT_GE(out.size(), static_cast<size_t>(n - 1));
    EXPECT_LE(out.size(), static_cast<size_t>(n));
    // Upward crossings of the middle level, 100 samples apart.
    std::vector<size_t> ups;
    for (size_t k = 1; k < out.size(); ++k)
        if (out[k - 1] < 4000.0f && out[k] >= 4000.0f)
            ups.push_back(k);
    ASSERT_GT(ups.size(), 900u);
    for (size_t i = 1; i < ups.size(); ++i)
        ASSERT_EQ(ups[i] - ups[i - 1], 100u) << i;
}

TEST(ResamplerSqrTest, RatiosAboveOneNeitherStallNorOverrun)
{
    for (double ratio : {1.0000001, 1.5, 4.0, 1e9}) {
        ResamplerSqr r = make(64, ratio);
        // The step saturates, so even a ratio of 1e9 finishes at most one output per input.
        EXPECT_EQ(ResamplerSqrProbe::step(r), 0xFFFFFFFFu) << ratio;
        const std::vector<float> out = run(r, square(5000, 9, 100, 900), 300);
        EXPECT_GE(out.size(), 4999u) << ratio;
        for (float v : out)
            ASSERT_TRUE(v > -1000.0f && v < 2000.0f) << ratio;
    }
}

TEST(ResamplerSqrTest, RunAheadPushMatchesTheLiteralLoop)
{
    std::mt19937 rng(99);
    const double ratios[] = {chip_ratio, 0.5, 0.25, 8000.0 / 250000.0, 0.9999, 1.0, 0.1234567};
    long long compared = 0;
    for (double ratio : ratios) {
        for (int size : {1, 5, 40, 2102}) {
            ResamplerSqr fast = make(size, ratio);
            ResamplerSqr literal = make(size, ratio);
            // Runs of random lengths, some long, with random levels.
            std::vector<int16_t> input;
            while (input.size() < 60000) {
                const int16_t level = static_cast<int16_t>(static_cast<int>(rng() % 49153) - 16384);
                const uint32_t pick = rng() % 4;
                // A quarter of the runs last 1 to 3 samples, half 1 to 60 and a quarter 1 to 3000,
                // mixing dense changes with long constant stretches.
                const size_t len = pick == 0 ? 1 + rng() % 3 : pick < 3 ? 1 + rng() % 60 : 1 + rng() % 3000;
                input.insert(input.end(), len, level);
            }
            std::vector<float> out_fast(4096), out_literal(4096);
            size_t pos = 0;
            while (pos < input.size()) {
                const int n = static_cast<int>(std::min<size_t>(rng() % 5000, input.size() - pos));
                const int used = fast.push(input.data() + pos, n);
                ASSERT_EQ(ResamplerSqrProbe::push_literal(literal, input.data() + pos, n), used);
                ASSERT_EQ(ResamplerSqrProbe::state(fast), ResamplerSqrProbe::state(literal));
                pos += static_cast<size_t>(used);
                // Pulling a random part, possibly nothing, varies the fill, so later pushes stop
                // at different places in the input.
                const int pull = fast.get_available() ? static_cast<int>(rng() % (fast.get_available() + 1u)) : 0;
                fast.pull(out_fast.data(), pull);
                literal.pull(out_literal.data(), pull);
                // The same float operations in the same order: the same bits.
                for (int k = 0; k < pull; ++k)
                    ASSERT_EQ(bits_of(out_fast[static_cast<size_t>(k)]), bits_of(out_literal[static_cast<size_t>(k)]))
                        << ratio << " " << size << " " << k;
                compared += pull;
            }
        }
    }
    EXPECT_GT(compared, 500000);
}

} // namespace

}  // namespace tonecast

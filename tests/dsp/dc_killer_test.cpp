/*
 * Compares a first-order high-pass filter, which removes a constant offset from samples in place,
 * with values worked out from its formulas. The first tests cover the coefficients, the decay of a
 * constant and the gain at and above the cut-off. The next ones follow the tiny offset whose sign
 * changes from block to block, and the rest check that state carries over between calls and that
 * filtering a pair matches two single filters.
 */
#include "dsp/dc_killer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tonecast {

namespace {

const double pi = 3.14159265358979323846;

std::vector<float> sine(double freq, double rate, int count, double amplitude)
{
    std::vector<float> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * pi * freq * i / rate));
    return v;
}

// Largest magnitude from index from onwards, so that a caller can leave out the settling at the
// start; 0 if nothing is left.
float peak(const std::vector<float>& v, size_t from)
{
    float m = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        m = std::max(m, std::fabs(v[i]));
    return m;
}

}  // namespace

TEST(DcKiller, DefaultCoefficientsAt44100And10Hz)
{
    DcKiller dc;
    // With k = 1 / tan(pi * 10 / 44100), about 1403.8, b0 is k / (1 + k) = 0.999288 and a1 is (1 -
    // k) / (1 + k) = -0.998576.
    EXPECT_NEAR(dc.get_b0(), 0.999288, 1e-6);
    // Exact opposites cancel a constant input completely; any difference would leave a residue of
    // it in the output.
    EXPECT_EQ(dc.get_b1(), -dc.get_b0());
    EXPECT_NEAR(dc.get_a1(), -0.998576, 1e-6);
    // The pole must be the double-precision one rounded once, not a float
    // computation of 1 - k (which would be off by far more than an ulp).
    const double k = 1.0 / std::tan(pi * 10.0 / 44100.0);
    EXPECT_EQ(dc.get_a1(), static_cast<float>((1.0 - k) / (1.0 + k)));
}

TEST(DcKiller, ConstantInputDecaysWithTimeConstantOfAbout700Samples)
{
    DcKiller dc;
    std::vector<float> v(20000, 10000.0f);
    dc.process(v.data(), static_cast<int>(v.size()));
    EXPECT_NEAR(v[0], 10000.0f * dc.get_b0(), 0.01);
    // 1 / (2 pi 10 Hz) at 44100 Hz is 701.9 samples.
    EXPECT_NEAR(v[702] / v[0], std::exp(-1.0), 0.002);
    // 20000 samples are more than 28 time constants, so practically nothing of the 10000 is left.
    EXPECT_LT(std::fabs(v.back()), 0.01f);
}

TEST(DcKiller, PassesHighFrequenciesAndIsMinus3DbAtTheCutoff)
{
    struct Case {
        double rate, cutoff, freq, gain;
    };
    const Case cases[] = {
        {44100.0, 10.0, 10.0, std::sqrt(0.5)},
        {48000.0, 10.0, 10.0, std::sqrt(0.5)},
        {44100.0, 100.0, 100.0, std::sqrt(0.5)},
        {44100.0, 10.0, 5000.0, 1.0},
    };
    for (const Case& c : cases) {
        DcKiller dc;
        dc.set_sample_freq(static_cast<float>(c.rate));
        dc.set_cutoff_freq(static_cast<float>(c.cutoff));
        const int count = static_cast<int>(c.rate * 2.0);
        std::vector<float> v = sine(c.freq, c.rate, count, 1000.0);
        dc.process(v.data(), count);
        // Only the second of the two seconds is measured, when the starting transient has died
        // away. At the cut-off the peak should be 1000 * sqrt(0.5), about 707.1.
        EXPECT_NEAR(peak(v, static_cast<size_t>(count / 2)), 1000.0 * c.gain, 1.0)
            << c.rate << " Hz, cut-off " << c.cutoff << ", tone " << c.freq;
    }
}

TEST(DcKiller, OffsetAlternatesOncePerBlockOf64)
{
    struct Case {
        int count;
        bool flipped;
    };
    // The offset starts positive and changes sign once per block begun, a partial one included: 65
    // samples make two blocks and restore the sign, 130 make three (64, 64, 2) and leave it
    // negative.
    const Case cases[] = {{0, false}, {1, true}, {64, true}, {65, false}, {128, false}, {130, true}};
    for (const Case& c : cases) {
        DcKiller dc;
        // One spare element keeps the vector from being empty when count is 0.
        std::vector<float> v(static_cast<size_t>(c.count) + 1, 0.0f);
        dc.process(v.data(), c.count);
        EXPECT_EQ(dc.get_denormal_offset(), c.flipped ? -1e-20f : 1e-20f) << c.count;
    }
}

TEST(DcKiller, SilenceCarriesOnlyTheTinyOffset)
{
    DcKiller dc;
    std::vector<float> v(130, 0.0f);
    dc.process(v.data(), 130);
    // Blocks of 64, 64 and 2: +1e-20 after the first, -1e-20 after the
    // second, +1e-20 after the third, decaying by the pole in between.
    const double pole = -static_cast<double>(dc.get_a1());
    // The pole is about 0.998576 and its 64th power about 0.9128, so the result is near 9.13e-21.
    const double expected = (1e-20 * std::pow(pole, 64) - 1e-20) * pole * pole + 1e-20;
    EXPECT_NEAR(dc.get_prev_output(), expected, 1e-24);
    EXPECT_LT(peak(v, 0), 1e-19f);
}

TEST(DcKiller, SplittingIntoBlocksMatchesOneCall)
{
    const std::vector<float> input = sine(441.0, 44100.0, 5000, 8000.0);
    std::vector<float> whole = input;
    for (float& x : whole)
        x += 3000.0f;
    std::vector<float> split = whole;
    DcKiller a;
    a.process(whole.data(), static_cast<int>(whole.size()));

    DcKiller b;
    const int sizes[] = {0, 1, 63, 64, 65, 130, 1000, 7};
    size_t pos = 0;
    // The sizes repeat until the input is used up. The 0 must change nothing, and it cannot stall
    // the loop because n still advances.
    for (size_t n = 0; pos < split.size(); n = (n + 1) % (sizeof(sizes) / sizeof(sizes[0]))) {
        // The last piece is cut to what remains.
        const size_t count = std::min(split.size() - pos, static_cast<size_t>(sizes[n]));
        b.process(split.data() + pos, static_cast<int>(count));
        pos += count;
    }
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_NEAR(whole[i], split[i], 1e-3) << i;
}

TEST(DcKiller, RateAndCutoffChangesKeepTheState)
{
    DcKiller dc;
    std::vector<float> v(3000, 10000.0f);
    dc.process(v.data(), 3000);
    const float settled = v.back();
    // 3000 samples are about 4.3 time constants, which brings 10000 down to roughly 139.
    ASSERT_LT(std::fabs(settled), 200.0f);

    // Both setters recompute coefficients in mid-stream. As b1 = -b0, the two input terms in the
    // expected value cancel and -a1 * settled remains, so the next output stays close to the
    // settled one.
    dc.set_sample_freq(48000.0f);
    dc.set_cutoff_freq(20.0f);
    float next = 10000.0f;
    dc.process(&next, 1);
    // A cleared state would let the step through again (about 10000).
    EXPECT_NEAR(next, dc.get_b1() * 10000.0f + dc.get_b0() * 10000.0f - dc.get_a1() * settled, 0.01f);
    EXPECT_LT(std::fabs(next), 200.0f);
}

TEST(DcKiller, PairGivesTheSameBitsAsTwoSingleFilters)
{
    std::vector<float> left = sine(441.0, 44100.0, 3000, 8000.0);
    std::vector<float> right = sine(1234.0, 44100.0, 3000, 12000.0);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] += 3000.0f;
        right[i] -= 500.0f;
    }
    std::vector<float> left_pair = left;
    std::vector<float> right_pair = right;
    DcKiller single_left, single_right, pair_left, pair_right;
    // Different coefficients on each side, so that a mixed-up state shows.
    single_right.set_cutoff_freq(25.0f);
    pair_right.set_cutoff_freq(25.0f);
    // The sizes must add up to the 3000 samples of each side, which the check after the loop
    // confirms.
    const int sizes[] = {1, 63, 130, 0, 1000, 7, 1799};
    size_t pos = 0;
    for (int n : sizes) {
        single_left.process(left.data() + pos, n);
        single_right.process(right.data() + pos, n);
        DcKiller::process_pair(pair_left, left_pair.data() + pos, pair_right, right_pair.data() + pos, n);
        pos += static_cast<size_t>(n);
    }
    ASSERT_EQ(pos, left.size());
    for (size_t i = 0; i < left.size(); ++i) {
        // Equal bits can be asked for because both ways get the same pieces, so their offsets
        // change sign at the same samples.
        ASSERT_EQ(left[i], left_pair[i]) << i;
        ASSERT_EQ(right[i], right_pair[i]) << i;
    }
    EXPECT_EQ(single_left.get_denormal_offset(), pair_left.get_denormal_offset());
    EXPECT_EQ(single_right.get_prev_output(), pair_right.get_prev_output());
}

}  // namespace tonecast

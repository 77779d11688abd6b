#include "dsp/speaker_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/allocation_counter.h"
#include "dsp/convolution_reference.h"
#include "dsp/speaker_kernels.h"

namespace tonecast {

namespace {

// Ties a mode number to what set_mode must select. In mode 0, 128 taps and a block of 129 exactly
// fill an FFT of 128 + 129 - 1 = 256.
struct Mode {
    int mode;
    int block_size;
    const float* kernel;
    int kernel_length;
};

const Mode modes[] = {
    {0, 129, speaker_kernel_128, speaker_kernel_128_length},
    {1, 513, speaker_kernel_512, speaker_kernel_512_length},
    {2, 2049, speaker_kernel_2048, speaker_kernel_2048_length},
};

double peak(const std::vector<double>& v)
{
    // Starts at 1 so that a tolerance of 2e-6 times the peak cannot shrink to zero.
    double m = 1.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// Feeds the blocks (sizes as given, each at most the block size) through
// the filter and returns the outputs the caller would use.
std::vector<float> run_blocks(SpeakerFilter& filter, const std::vector<float>& x, const std::vector<int>& sizes)
{
    std::vector<float> y;
    size_t pos = 0;
    for (int n : sizes) {
        // The sizes must not add up to more than x holds, as pos moves on by n without a check.
        std::copy(x.begin() + static_cast<long>(pos), x.begin() + static_cast<long>(pos) + n,
                  filter.get_input_buffer());
        filter.process(n);
        y.insert(y.end(), filter.get_output_buffer(), filter.get_output_buffer() + n);
        pos += static_cast<size_t>(n);
    }
    return y;
}

uint32_t float_bits(float v)
{
    uint32_t b;
    // memcpy reads the bits without breaking the aliasing rules, as a pointer cast would.
    std::memcpy(&b, &v, sizeof b);
    return b;
}

float float_from_bits(uint32_t b)
{
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Distance in floats between two values of the same sign.
uint32_t float_ulps(float a, float b)
{
    // For floats of one sign the bit patterns rise with the magnitude, so neighbours differ by 1,
    // and infinity is one step above the largest finite float. Opposite signs give a huge
    // distance: even +0 and -0 are 2^31 apart, so this also checks the sign of a zero.
    const uint32_t x = float_bits(a);
    const uint32_t y = float_bits(b);
    return x > y ? x - y : y - x;
}

}  // namespace

TEST(SpeakerFilter, ModesGiveTheirBlockSizesAndOtherValuesChangeNothing)
{
    SpeakerFilter filter;
    EXPECT_EQ(filter.get_block_size(), 0);
    filter.set_mode(-1);
    filter.set_mode(3);
    EXPECT_EQ(filter.get_block_size(), 0);
    for (const Mode& m : modes) {
        filter.set_mode(m.mode);
        EXPECT_EQ(filter.get_block_size(), m.block_size) << m.mode;
        // Tries the value just past the end after mode 2 and the one just before the start after
        // modes 0 and 1.
        filter.set_mode(m.mode == 2 ? 3 : -1);
        EXPECT_EQ(filter.get_block_size(), m.block_size) << "after a bad mode";
    }
}

TEST(SpeakerFilter, ImpulseInModeZeroGivesHalfTheKernel)
{
    SpeakerFilter filter;
    filter.set_mode(0);
    float* in = filter.get_input_buffer();
    std::fill(in, in + 129, 0.0f);
    // On a new filter there is no history, so a single 1 brings out the kernel itself, scaled by
    // the gain. The block of 129 holds all 128 taps and one sample more, which must be zero up to
    // rounding.
    in[0] = 1.0f;
    filter.process(129);
    const float* out = filter.get_output_buffer();
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(out[i], 0.5f * speaker_kernel_128[i], 1e-6) << i;
    EXPECT_NEAR(out[128], 0.0f, 1e-6);
}

TEST(SpeakerFilter, ConsecutiveBlocksEqualOneConvolutionInEveryMode)
{
    for (const Mode& m : modes) {
        SpeakerFilter filter;
        filter.set_mode(m.mode);
        // Three blocks give two seams, and the outputs just after each seam depend on input from
        // the block before.
        const std::vector<float> x = random_samples(3 * m.block_size, 11u + static_cast<unsigned>(m.mode), 12000.0f);
        const std::vector<double> ref = direct_convolution(x, m.kernel, m.kernel_length, 0.5);
        const std::vector<float> y = run_blocks(filter, x, {m.block_size, m.block_size, m.block_size});
        const double tolerance = 2e-6 * peak(ref);
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(y[i], ref[i], tolerance) << "mode " << m.mode << ", sample " << i;
    }
}

TEST(SpeakerFilter, ShortBlockIsPaddedWithSilence)
{
    const Mode& m = modes[1];
    SpeakerFilter filter;
    filter.set_mode(m.mode);
    const int short_count = 100;
    std::vector<float> x = random_samples(2 * m.block_size, 5, 8000.0f);
    // What the filter must behave like: the short block followed by silence.
    std::vector<float> padded = x;
    // With 100 samples given, the remaining 413 of the 513 become zeros in the reference.
    std::fill(padded.begin() + short_count, padded.begin() + m.block_size, 0.0f);
    const std::vector<double> ref = direct_convolution(padded, m.kernel, m.kernel_length, 0.5);

    // Stale values beyond the short block must not reach the filter.
    float* in = filter.get_input_buffer();
    // 30000 is well above the signal's 8000, so a stale value that leaked in would exceed the
    // tolerance by far.
    std::fill(in, in + m.block_size, 30000.0f);
    std::copy(x.begin(), x.begin() + short_count, in);
    const size_t before = allocation_count();
    filter.process(short_count);
    EXPECT_EQ(allocation_count(), before) << "process allocated";
    // Saved before the next process call writes its own output.
    std::vector<float> y(filter.get_output_buffer(), filter.get_output_buffer() + short_count);
    std::copy(x.begin() + m.block_size, x.end(), filter.get_input_buffer());
    filter.process(m.block_size);
    const float* out = filter.get_output_buffer();

    const double tolerance = 2e-6 * peak(ref);
    for (int i = 0; i < short_count; ++i)
        ASSERT_NEAR(y[static_cast<size_t>(i)], ref[static_cast<size_t>(i)], tolerance) << i;
    // The short block still takes up a whole block of time: the next one is compared from ref[513]
    // on, not from ref[100]. Its first outputs also show whether the padding entered the history
    // as silence.
    for (int i = 0; i < m.block_size; ++i)
        ASSERT_NEAR(out[i], ref[static_cast<size_t>(m.block_size + i)], tolerance) << "next block, " << i;
}

TEST(SpeakerFilter, HistorySurvivesTheSameFftLengthAndIsClearedByAnother)
{
    const Mode& m0 = modes[0];
    const Mode& m1 = modes[1];
    const std::vector<float> x = random_samples(2 * m0.block_size, 8, 8000.0f);

    // Setting the same mode again keeps the history: one continuous stream.
    SpeakerFilter filter;
    filter.set_mode(0);
    std::vector<float> y = run_blocks(filter, x, {m0.block_size});
    // If this call cleared the history, the start of y2 would lack the tail of the first block and
    // miss ref, which spans both.
    filter.set_mode(0);
    const std::vector<float> y2 = run_blocks(filter, std::vector<float>(x.begin() + m0.block_size, x.end()),
                                             {m0.block_size});
    y.insert(y.end(), y2.begin(), y2.end());
    const std::vector<double> ref = direct_convolution(x, m0.kernel, m0.kernel_length, 0.5);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], ref[i], 2e-6 * peak(ref)) << "same length, sample " << i;

    // Another FFT length starts again from silence, both ways.
    const std::vector<float> z = random_samples(m1.block_size, 9, 8000.0f);
    // ref1 is computed from z alone, so anything left over from the mode 0 blocks would show as an
    // error.
    filter.set_mode(1);
    const std::vector<float> y1 = run_blocks(filter, z, {m1.block_size});
    const std::vector<double> ref1 = direct_convolution(z, m1.kernel, m1.kernel_length, 0.5);
    for (size_t i = 0; i < y1.size(); ++i)
        ASSERT_NEAR(y1[i], ref1[i], 2e-6 * peak(ref1)) << "after a change of length, sample " << i;

    // The first block of x is fed again and must match the start of ref, where nothing came before
    // it. History kept from the earlier mode 0 run or from z would break this.
    filter.set_mode(0);
    const std::vector<float> back = run_blocks(filter, x, {m0.block_size});
    for (size_t i = 0; i < back.size(); ++i)
        ASSERT_NEAR(back[i], ref[i], 2e-6 * peak(ref)) << "after changing back, sample " << i;
}

TEST(SpeakerFilter, SaturateIsASoftClipAt12288)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        float out;
        float tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 1e-6f},            // unity slope at the origin
        {1000.0f, 997.8f, 0.1f},        // 12288 tanh(1000/12288)
        {12288.0f, 9358.5f, 0.5f},      // tanh(1)
        {32768.0f, 12169.9f, 0.5f},     // full scale
        {1e30f, 12288.0f, 0.0f},
        {inf, 12288.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Both signs go through one call, so the negative result can be compared exactly with the
        // positive one.
        float v[2] = {c.in, -c.in};
        SpeakerFilter::saturate(v, 2);
        EXPECT_NEAR(v[0], c.out, c.tolerance) << c.in;
        EXPECT_EQ(v[1], -v[0]) << "odd symmetry at " << c.in;
        EXPECT_LE(std::fabs(v[0]), 12288.0f);
    }
    // A count of 0 must not touch even the first element.
    float untouched = 5000.0f;
    SpeakerFilter::saturate(&untouched, 0);
    EXPECT_EQ(untouched, 5000.0f);
}

// The clipper's own tanh against tanh in long double rounded to double (the
// correctly rounded value but for rare double roundings), through the same
// float expression, over every 997th float from 0 to past the clip point
// and the edges. Where the two differ, the exact value sits within a few
// double ulps of a float midpoint: one float ulp apart, and rare.
TEST(SpeakerFilter, SaturateMatchesTanhRoundedToFloat)
{
    // The reference needs more than double precision; valgrind, for one,
    // computes long double as double.
    volatile long double one = 1.0L;
    // The digits test catches a long double that is narrow by type, the sum one that is narrow
    // only when computed. volatile keeps the compiler from working out the sum in advance.
    if (std::numeric_limits<long double>::digits < 64 || one + std::numeric_limits<long double>::epsilon() == one)
        GTEST_SKIP() << "long double carries no more precision than double here";
    const float level = 12288.0f;
    const float scale = 1.0f / 12288.0f;
    std::vector<float> in;
    // Stepping through bit patterns rather than values samples each power of two equally densely,
    // tiny inputs included. It ends beyond 20 * 12288 = 245760, the region the edges below probe
    // from both sides.
    for (uint32_t b = 0; b <= float_bits(300000.0f); b += 997)
        in.push_back(float_from_bits(b));
    const float edges[] = {
        std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1e-20f, 1.0f, 12.0f, 12.5f,
        12288.0f, 20.0f * 12288.0f, std::nextafter(20.0f * 12288.0f, 0.0f), std::nextafter(20.0f * 12288.0f, 1e9f),
        32768.0f, 1e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
    };
    in.insert(in.end(), std::begin(edges), std::end(edges));
    // Fixed before the loop, which appends to in and would never end if it tested in.size().
    const size_t positives = in.size();
    for (size_t i = 0; i < positives; ++i)
        in.push_back(-in[i]);

    // saturate works in place, so in keeps the arguments for the reference.
    std::vector<float> out = in;
    SpeakerFilter::saturate(out.data(), static_cast<int>(out.size()));
    // About 2.44 million values are tested, negatives included, so the integer division in the
    // final limit allows 24 of them to differ.
    size_t differing = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        // The product is rounded to float before it is widened. 12288 is 3 * 4096, so its
        // reciprocal is inexact in float, and dividing in double would give tanh a slightly
        // different argument.
        const double x = static_cast<double>(in[i] * scale);
        const double tanh_x = static_cast<double>(std::tanh(static_cast<long double>(x)));
        // The float level widens to double exactly, so the product is formed in double and rounded
        // to float once.
        const float expected = static_cast<float>(level * tanh_x);
        ASSERT_LE(float_ulps(out[i], expected), 1u) << "saturate(" << in[i] << ") = " << out[i] << ", not " << expected;
        ASSERT_LE(float_ulps(out[i], static_cast<float>(level * std::tanh(x))), 1u) << "against std::tanh at " << in[i];
        if (out[i] != expected)
            ++differing;
    }
    // Measured over all 1.2e9 floats up to 300000: 793 differ.
    EXPECT_LE(differing, in.size() / 100000) << differing << " of " << in.size() << " differ";

    // Tested apart because a NaN compares unequal to everything. It must come out as NaN, not as
    // the clip level.
    float nan = std::numeric_limits<float>::quiet_NaN();
    SpeakerFilter::saturate(&nan, 1);
    EXPECT_TRUE(std::isnan(nan));
}

}  // namespace tonecast

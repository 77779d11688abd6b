/*
 * Checks the step_residual table by its values, its shape over time and its spectrum. An entry is
 * the gap between a rising step and its final height of 1, so 1 + K is the step itself, at 32
 * points per output sample. The first three tests read the table directly; the last two go through
 * response, which sums the step's increments as a Fourier transform.
 */
#include "sound/step_residual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace tonecast {

namespace {

const double pi = 3.14159265358979323846;

// Response of the band-limited step's impulse (the differences of 1 + K,
// on the 32-point grid) at f in output-rate units.
std::complex<double> response(double f)
{
    std::complex<double> sum = 0.0;
    // Starting from 0 counts the first entry's small jump too. At f = 0 the differences add up to
    // the last 1 + K, so a table ending in 0 gives 0 dB.
    double previous = 0.0;
    for (int m = 0; m < step_residual_length; ++m) {
        const double s = 1.0 + step_residual[m];
        sum += (s - previous) * std::polar(1.0, -2.0 * pi * f * m / 32.0);
        previous = s;
    }
    return sum;
}

double response_db(double f)
{
    return 20.0 * std::log10(std::abs(response(f)));
}

TEST(StepResidualTest, StartsWithTheFixedValuesAndEndsAtZero)
{
    const double first[8] = {-0.999927, -0.999816, -0.999666, -0.999466,
                             -0.999208, -0.998882, -0.998479, -0.997986};
    for (int m = 0; m < 8; ++m)
        EXPECT_NEAR(step_residual[m], first[m], 1e-5) << m;
    EXPECT_EQ(step_residual[512], 0.0f);
}

TEST(StepResidualTest, RisesWithoutRingingThroughHalfAndZero)
{
    for (int m = 1; m <= 78; ++m)
        EXPECT_GT(step_residual[m], step_residual[m - 1]) << m;
    // Half height is passed between points 56 and 57, about 1.77 output samples in.
    EXPECT_LT(step_residual[56], -0.5f);
    EXPECT_GE(step_residual[57], -0.5f);
    EXPECT_LT(step_residual[77], 0.0f);
    EXPECT_GE(step_residual[78], 0.0f);
}

TEST(StepResidualTest, RingsWithTheListedDecayingExtrema)
{
    std::vector<int> extrema;
    for (int m = 1; m < 300; ++m) {
        const bool rising_before = step_residual[m] > step_residual[m - 1];
        const bool rising_after = step_residual[m + 1] > step_residual[m];
        if (rising_before != rising_after)
            extrema.push_back(m);
    }
    struct Extremum {
        int m;
        double value;
        int m_tolerance;
    };
    const Extremum expected[5] = {
        {97, 0.192212, 1}, {139, -0.109598, 2}, {177, 0.066786, 2}, {215, -0.045804, 2}, {252, 0.025888, 2}};
    // Must stop the test here, since the loop below indexes five entries.
    ASSERT_GE(extrema.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(extrema[static_cast<size_t>(i)], expected[i].m, expected[i].m_tolerance) << i;
        EXPECT_NEAR(step_residual[extrema[static_cast<size_t>(i)]], expected[i].value, 0.005) << i;
    }
    // The first one is the overall maximum.
    for (int m = 0; m < step_residual_length; ++m)
        EXPECT_LE(step_residual[m], step_residual[extrema[0]]);
}

TEST(StepResidualTest, FrequencyResponseMeetsItsMask)
{
    for (double f = 0.0; f <= 0.35 + 1e-9; f += 0.005)
        EXPECT_NEAR(response_db(f), 0.0, 0.06) << f;
    EXPECT_NEAR(response_db(0.40), -1.3, 0.3);
    EXPECT_NEAR(response_db(0.45), -6.0, 0.5);
    EXPECT_NEAR(response_db(0.50), -17.5, 1.5);
    double worst = -1000.0;
    // 16 is half of the 32-point grid rate; the response of real differences only mirrors itself
    // above it.
    for (double f = 0.55; f <= 16.0 + 1e-9; f += 0.002)
        worst = std::max(worst, response_db(f));
    EXPECT_LE(worst, -48.0);
}

TEST(StepResidualTest, LowFrequencyDelayIsAboutOnePointSixSamples)
{
    const double f1 = 0.002, f2 = 0.004;
    // Taking the angle of the ratio avoids a wrap between two separate angles: 1.6 samples over
    // 0.002 is only about -0.02 radians.
    const double phase_change = std::arg(response(f2) / response(f1));
    const double delay = -phase_change / (2.0 * pi * (f2 - f1));
    EXPECT_NEAR(delay, 1.6, 0.2);
}

} // namespace

}  // namespace tonecast

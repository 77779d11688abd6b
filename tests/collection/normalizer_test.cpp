/*
 * Checks how a measured loudness and peak become a gain. Each table row runs through one
 * parameterised test, which compares the decibels and the limited flag, then applies the linear
 * factor to the peak to see that it stays within the ceiling. A separate test pins the conversion
 * from decibels to that factor.
 */
#include "collection/normalizer.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

namespace tonecast {

namespace {

struct GainCase {
    const char* name;
    double loudness;
    double peak;
    double target;
    double ceiling;
    double db;
    bool limited;
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const GainCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// 20 log10(0.5) = -6.0206 dB: a peak of half full scale allows that much.
const GainCase kCases[] = {
    {"RaisedToTheTarget", -24.0, 0.25, -18.0, 1.0, 6.0, false},
    {"LoweredToTheTarget", -10.0, 1.0, -18.0, 1.0, -8.0, false},
    {"AlreadyThere", -18.0, 0.5, -18.0, 1.0, 0.0, false},
    {"PeakStopsTheRise", -30.0, 0.5, -18.0, 1.0, 6.0206, true},
    {"PeakExactlyAtTheLimit", -38.0, 0.1, -18.0, 1.0, 20.0, false},
    {"ClippedSourceLoweredToFullScale", -20.0, 2.0, -18.0, 1.0, -6.0206, true},
    {"LowerCeiling", -30.0, 0.5, -18.0, 0.5, 0.0, true},
    {"CeilingNotPositiveMeansFullScale", -30.0, 0.5, -18.0, 0.0, 6.0206, true},
    {"SilentPeakSetsNoLimit", -40.0, 0.0, -18.0, 1.0, 22.0, false},
    {"SilenceGetsNoGain", -kInf, 0.0, -18.0, 1.0, 0.0, false},
    {"UnmeasuredGetsNoGain", std::nan(""), 0.3, -18.0, 1.0, 0.0, false},
};

class NormalizerTable : public testing::TestWithParam<GainCase> {};

TEST_P(NormalizerTable, GainAndLimit)
{
    const GainCase& c = GetParam();
    const NormalizerGain gain = Normalizer::gain(c.loudness, c.peak, c.target, c.ceiling);
    // The table rounds 20 log10(2) to 6.0206, so the comparison cannot be tighter than that
    // rounding allows.
    EXPECT_NEAR(gain.db, c.db, 1e-3);
    EXPECT_EQ(gain.peak_limited, c.limited);
    // Whatever decided it, the peak never ends above the ceiling.
    const double ceiling = c.ceiling > 0.0 ? c.ceiling : 1.0;
    // The slack absorbs floating-point rounding where the peak lands on the ceiling itself: in
    // PeakExactlyAtTheLimit the gain is -18 - (-38) = 20 dB, a factor of 10, and 0.1 times 10 may
    // come out a hair above 1.0.
    EXPECT_LE(c.peak * gain.factor(), ceiling * (1.0 + 1e-12));
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizerTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GainCase>& row) { return std::string(row.param.name); });

TEST(Normalizer, FactorIsTheLinearGain)
{
    EXPECT_DOUBLE_EQ((NormalizerGain{0.0, false}).factor(), 1.0);
    EXPECT_NEAR((NormalizerGain{-6.0206, false}).factor(), 0.5, 1e-5);
    EXPECT_NEAR((NormalizerGain{20.0, false}).factor(), 10.0, 1e-12);
}

}  // namespace

}  // namespace tonecast

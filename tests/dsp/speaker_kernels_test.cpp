#include "dsp/speaker_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace tonecast {

// Each stored kernel against the description of the speaker it models.
// Response positions in cycles per sample, gains in dB; positions carry a
// tolerance of 0.003 and gains one of 1.5 dB.

namespace {

const double pi = 3.14159265358979323846;
const double step = 0.00025;  // frequency grid of the response checks
const double position_tolerance = 0.003;
const double gain_tolerance = 1.5;

struct KernelTarget {
    const char* name;
    const float* taps;
    int length;
    double tap_sum;
    std::vector<double> first_taps;
    int largest;  // index of the largest tap in magnitude
    double first_peak_gain;
    double main_peak_gain;
    double notch_position;  // 0: the kernel has no notch
    double notch_gain;
};

// Without it, GoogleTest prints the record's bytes, padding included.
void PrintTo(const KernelTarget& k, std::ostream* os)
{
    *os << k.name << " taps";
}

const KernelTarget targets[] = {
    {"128", speaker_kernel_128, speaker_kernel_128_length, 0.213981,
     {0.040556, 0.164715, 0.332805, 0.430607, 0.368690, 0.146771, -0.142621, -0.352047}, 3, 3.7, 9.4, 0.0, 0.0},
    {"512", speaker_kernel_512, speaker_kernel_512_length, 0.332623,
     {0.030466, 0.129195, 0.265292, 0.338959, 0.269879, 0.059890, -0.206185, -0.394331, -0.402866}, 8, 8.0, 10.6,
     0.0075, -27.0},
    {"2048", speaker_kernel_2048, speaker_kernel_2048_length, 0.494420,
     {0.031391, 0.127812, 0.254252, 0.314334, 0.235437, 0.023951, -0.233925, -0.405248}, 7, 9.9, 10.6, 0.01,
     -32.0},
};

// Magnitude response in dB on the grid 0, step, 2 step, ... 0.5, by a
// direct sum in double (independent of the program's FFT).
std::vector<double> response_db(const float* taps, int length)
{
    const int points = static_cast<int>(0.5 / step + 0.5) + 1;
    std::vector<double> db(static_cast<size_t>(points));
    for (int p = 0; p < points; ++p) {
        const double w = 2.0 * pi * p * step;
        double re = 0.0;
        double im = 0.0;
        for (int n = 0; n < length; ++n) {
            re += taps[n] * std::cos(w * n);
            im -= taps[n] * std::sin(w * n);
        }
        db[static_cast<size_t>(p)] = 10.0 * std::log10(re * re + im * im);
    }
    return db;
}

struct Extreme {
    double position;
    double gain;
};

class SpeakerKernels : public ::testing::TestWithParam<KernelTarget> {
protected:
    void SetUp() override { db = response_db(GetParam().taps, GetParam().length); }

    int index(double f) const { return static_cast<int>(f / step + 0.5); }
    double at(double f) const { return db[static_cast<size_t>(index(f))]; }

    Extreme extreme(double from, double to, bool maximum) const
    {
        Extreme e{from, at(from)};
        for (int i = index(from); i <= index(to); ++i) {
            const double g = db[static_cast<size_t>(i)];
            if (maximum ? g > e.gain : g < e.gain)
                e = Extreme{i * step, g};
        }
        return e;
    }
    double highest(double from, double to) const { return extreme(from, to, true).gain; }
    double lowest(double from, double to) const { return extreme(from, to, false).gain; }

    std::vector<double> db;
};

}  // namespace

TEST_P(SpeakerKernels, TapsHaveUnitEnergyTheirSumAndTheListedStart)
{
    const KernelTarget& k = GetParam();
    double energy = 0.0;
    double sum = 0.0;
    int largest = 0;
    for (int i = 0; i < k.length; ++i) {
        energy += static_cast<double>(k.taps[i]) * k.taps[i];
        sum += k.taps[i];
        if (std::fabs(k.taps[i]) > std::fabs(k.taps[largest]))
            largest = i;
    }
    EXPECT_NEAR(energy, 1.0, 1e-5);
    EXPECT_NEAR(sum, k.tap_sum, 0.002);
    for (size_t i = 0; i < k.first_taps.size(); ++i)
        EXPECT_NEAR(k.taps[i], k.first_taps[i], 0.002) << "tap " << i;
    EXPECT_EQ(largest, k.largest);
    EXPECT_LT(std::fabs(k.taps[k.length - 1]), 1e-4) << "the kernel must have died away when it is cut";
}

TEST_P(SpeakerKernels, ResponseHasTheSpeakersShape)
{
    const KernelTarget& k = GetParam();
    EXPECT_NEAR(at(0.0), 20.0 * std::log10(k.tap_sum), gain_tolerance) << "gain at DC";

    // The low resonance, near 0.0175 to 0.02.
    const Extreme first = extreme(0.012, 0.03, true);
    EXPECT_GE(first.position, 0.0175 - position_tolerance);
    EXPECT_LE(first.position, 0.02 + position_tolerance);
    EXPECT_NEAR(first.gain, k.first_peak_gain, gain_tolerance);

    // The cone's main resonance, the highest point of the band.
    const Extreme main = extreme(0.03, 0.15, true);
    EXPECT_NEAR(main.position, 0.0875, position_tolerance);
    EXPECT_NEAR(main.gain, k.main_peak_gain, gain_tolerance);
    EXPECT_LE(highest(0.0, 0.5), main.gain);

    // The steep fall above the band: -20 dB at 0.2 (crossed within the
    // position tolerance), a shelf of -30 to -35 dB, then -50 dB and below.
    EXPECT_GE(highest(0.2 - position_tolerance, 0.2 + position_tolerance), -20.0 - gain_tolerance);
    EXPECT_LE(lowest(0.2 - position_tolerance, 0.2 + position_tolerance), -20.0 + gain_tolerance);
    EXPECT_LE(highest(0.25 + position_tolerance, 0.3 - position_tolerance), -30.0 + gain_tolerance);
    EXPECT_GE(lowest(0.25 + position_tolerance, 0.3 - position_tolerance), -35.0 - gain_tolerance);
    EXPECT_LE(highest(0.34 + position_tolerance, 0.5), -50.0 + gain_tolerance);

    if (k.notch_position > 0.0) {
        const Extreme notch = extreme(0.003, 0.013, false);
        EXPECT_NEAR(notch.position, k.notch_position, position_tolerance);
        EXPECT_NEAR(notch.gain, k.notch_gain, gain_tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Stored, SpeakerKernels, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<KernelTarget>& param_info) {
                             return std::string("Taps") + param_info.param.name;
                         });

}  // namespace tonecast

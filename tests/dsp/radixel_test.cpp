#include "dsp/radixel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/allocation_counter.h"

namespace tonecast {

namespace {

const double pi = 3.14159265358979323846;

std::vector<float> random_signal(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = dist(gen);
    return v;
}

// cos and sin of 2 pi m / N for m = 0 ... N - 1, in double: the plain
// transforms below index them by (k * j) mod N.
struct UnitCircle {
    explicit UnitCircle(size_t n) : cos(n), sin(n)
    {
        for (size_t m = 0; m < n; ++m) {
            cos[m] = std::cos(2.0 * pi * static_cast<double>(m) / static_cast<double>(n));
            sin[m] = std::sin(2.0 * pi * static_cast<double>(m) / static_cast<double>(n));
        }
    }
    std::vector<double> cos;
    std::vector<double> sin;
};

// Plain O(N^2) transform into the packed layout (f[N/2 + k] = -Im X[k]).
std::vector<double> dft_packed(const std::vector<float>& x)
{
    const size_t n = x.size();
    const UnitCircle w(n);
    std::vector<double> f(n);
    for (size_t k = 0; k <= n / 2; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (size_t j = 0; j < n; ++j) {
            const size_t m = (k * j) % n;
            re += x[j] * w.cos[m];
            im -= x[j] * w.sin[m];
        }
        f[k] = re;
        if (k > 0 && k < n / 2)
            f[n / 2 + k] = -im;
    }
    return f;
}

// Plain unscaled inverse of a packed spectrum: x[j] = sum over all N bins.
std::vector<double> idft_packed(const std::vector<float>& f)
{
    const size_t n = f.size();
    const UnitCircle w(n);
    std::vector<double> x(n);
    for (size_t j = 0; j < n; ++j) {
        double sum = f[0];
        if (n >= 2)
            sum += f[n / 2] * ((j & 1) != 0 ? -1.0 : 1.0);
        for (size_t k = 1; k < n / 2; ++k) {
            const size_t m = (k * j) % n;
            // X[k] = f[k] - i f[N/2 + k]; X[k] e^(+i angle) plus its conjugate.
            sum += 2.0 * (f[k] * w.cos[m] + f[n / 2 + k] * w.sin[m]);
        }
        x[j] = sum;
    }
    return x;
}

double max_abs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

class RadixelSizes : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(RadixelSizes, ForwardMatchesPlainDft)
{
    const int n = GetParam();
    const std::vector<float> x = random_signal(n, 17u + static_cast<unsigned>(n));
    const std::vector<double> ref = dft_packed(x);
    Radixel<float> fft(n);
    std::vector<float> f(static_cast<size_t>(n), 12345.0f);
    fft.forward(f.data(), x.data());
    // Float rounding grows with log2 N.
    const double tolerance = 2e-6 * max_abs(ref) * (1.0 + std::log2(static_cast<double>(n)));
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(f[static_cast<size_t>(i)], ref[static_cast<size_t>(i)], tolerance) << "N " << n << ", bin " << i;
}

TEST_P(RadixelSizes, InverseMatchesPlainInverseDft)
{
    const int n = GetParam();
    const std::vector<float> f = random_signal(n, 91u + static_cast<unsigned>(n));
    const std::vector<double> ref = idft_packed(f);
    Radixel<float> fft(n);
    std::vector<float> x(static_cast<size_t>(n), 12345.0f);
    fft.inverse(f.data(), x.data());
    const double tolerance = 2e-6 * max_abs(ref) * (1.0 + std::log2(static_cast<double>(n)));
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(x[static_cast<size_t>(i)], ref[static_cast<size_t>(i)], tolerance) << "N " << n << ", sample " << i;
}

TEST_P(RadixelSizes, RoundTripGivesNTimesTheInputAndLeavesInputsAlone)
{
    const int n = GetParam();
    const std::vector<float> x = random_signal(n, 5u + static_cast<unsigned>(n));
    const std::vector<float> x_copy = x;
    Radixel<float> fft(n);
    std::vector<float> f(static_cast<size_t>(n));
    std::vector<float> y(static_cast<size_t>(n));

    const size_t before = allocation_count();
    fft.forward(f.data(), x.data());
    const size_t after_forward = allocation_count();
    const std::vector<float> f_copy = f;
    const size_t before_inverse = allocation_count();
    fft.inverse(f.data(), y.data());
    fft.normalize(y.data());
    EXPECT_EQ(after_forward, before) << "forward allocated";
    EXPECT_EQ(allocation_count(), before_inverse) << "inverse or normalize allocated";

    EXPECT_EQ(x, x_copy) << "forward changed its input";
    EXPECT_EQ(f, f_copy) << "inverse changed its input";
    const double tolerance = 4e-7 * (1.0 + std::log2(static_cast<double>(n)));
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(y[static_cast<size_t>(i)], x[static_cast<size_t>(i)], tolerance) << "N " << n << ", sample " << i;
}

// The fused convolution gives the bits of its three steps done apart, and
// allocates nothing, whichever first output is asked for: all of them, or
// from within each quarter of the signal on (a convolver reads the last
// block, from overlap = L - 1 on, N/4 < L - 1 <= N/2).
TEST_P(RadixelSizes, ConvolveIsForwardProductInverse)
{
    const int n = GetParam();
    const size_t size = static_cast<size_t>(n);
    const std::vector<float> x = random_signal(n, 7);
    const std::vector<float> kernel = random_signal(n, 8);
    Radixel<float> fft(n);
    std::vector<float> spectrum(size), f(size), expected(size), y(size);
    fft.forward(spectrum.data(), kernel.data());
    fft.forward(f.data(), x.data());
    const int half = n / 2;
    f[0] = spectrum[0] * f[0];
    if (n > 1)
        f[size_t(half)] = spectrum[size_t(half)] * f[size_t(half)];
    for (size_t k = 1; k < size_t(half); ++k) {
        const float br = f[k];
        const float bi = f[size_t(half) + k];
        f[k] = spectrum[k] * br - spectrum[size_t(half) + k] * bi;
        f[size_t(half) + k] = spectrum[size_t(half) + k] * br + spectrum[k] * bi;
    }
    fft.inverse(f.data(), expected.data());

    const int firsts[] = {0, n / 4 + 1, n / 2 - 1, n / 2, n / 2 + 3, 3 * n / 4 - 1, 3 * n / 4 + 1, n - 1};
    for (const int first : firsts) {
        std::fill(y.begin(), y.end(), 12345.0f);
        const size_t before = allocation_count();
        fft.convolve(x.data(), spectrum.data(), y.data(), first);
        EXPECT_EQ(allocation_count(), before) << "convolve allocated";
        for (size_t i = static_cast<size_t>(std::max(first, 0)); i < size; ++i)
            ASSERT_EQ(y[i], expected[i]) << "N " << n << ", first " << first << ", sample " << i;
    }
}

// Below 8 the transforms are written out; from 8 on, log2(N/2) odd starts
// the passes with a radix-8 one (16 in a single pass, 64 with one radix-4
// pass after it, 256, 4096, 16384) and even with radix 4 (8 in a single
// pass, 32 and 2048).
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RadixelSizes, ::testing::Values(1, 2, 4, 8, 16, 32, 64, 256, 2048, 4096, 16384),
                         [](const ::testing::TestParamInfo<int>& param_info) { return "N" + std::to_string(param_info.param); });

TEST(Radixel, KnownSpectraShowTheLayout)
{
    const float h = static_cast<float>(std::sqrt(0.5));
    struct Case {
        std::vector<float> x;
        std::vector<float> f;
    };
    const Case cases[] = {
        // Imaginary parts are stored negated: a delay of one sample at N = 8
        // has X[1] = cos(pi/4) - i sin(pi/4), stored as +sin(pi/4) in f[5].
        {{0, 1, 0, 0, 0, 0, 0, 0}, {1, h, 0, -h, -1, h, 1, h}},
        {{0, 1, 0, 0}, {1, 0, -1, 1}},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {{3, 5}, {8, -2}},
        {{7}, {7}},
    };
    for (const Case& c : cases) {
        Radixel<float> fft(static_cast<int>(c.x.size()));
        std::vector<float> f(c.x.size());
        fft.forward(f.data(), c.x.data());
        for (size_t i = 0; i < f.size(); ++i)
            EXPECT_NEAR(f[i], c.f[i], 1e-6) << "N " << c.x.size() << ", bin " << i;
    }
}

TEST(Radixel, ProductOfSpectraIsCircularConvolution)
{
    const int n = 64;
    const std::vector<float> a = random_signal(n, 1);
    const std::vector<float> b = random_signal(n, 2);
    Radixel<float> fft(n);
    std::vector<float> fa(n), fb(n), fc(n), c(n);
    fft.forward(fa.data(), a.data());
    fft.forward(fb.data(), b.data());
    fc[0] = fa[0] * fb[0];
    fc[n / 2] = fa[n / 2] * fb[n / 2];
    for (int k = 1; k < n / 2; ++k) {
        fc[k] = fa[k] * fb[k] - fa[n / 2 + k] * fb[n / 2 + k];
        fc[n / 2 + k] = fa[n / 2 + k] * fb[k] + fa[k] * fb[n / 2 + k];
    }
    fft.inverse(fc.data(), c.data());
    fft.normalize(c.data());
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
            sum += static_cast<double>(a[j]) * b[(i - j + n) % n];
        ASSERT_NEAR(c[i], sum, 1e-5) << i;
    }
}

}  // namespace tonecast

#include "dsp/speaker_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/simd.h"
#include "dsp/speaker_kernels.h"

namespace tonecast {

namespace {
// Level of the speaker against the unit-energy kernels; the resonances
// reach +10 dB, and the clipper keeps the input within +-12288.
constexpr float speaker_gain = 0.5f;
constexpr float saturation_level = 12288.0f;
constexpr float saturation_scale = 1.0f / 12288.0f;

// Beyond 20 times the level, tanh is 1 in double. saturate first brings
// larger samples (infinities too, NaNs stay) down to this, which keeps the
// exponent below in range and its own loop free of tests.
constexpr float saturation_clip = 20.0f * saturation_level;

// tanh in double precision, as straight-line arithmetic so that the loop
// over a block vectorises (std::tanh is a call per sample), for |x| <= 21.
// Within 3 ulp of the exact value in double, and exact to half an ulp plus
// a trace near 0, where products on the float midpoints are common: the
// results rounded to float are those of the exact tanh but for a handful
// of values (the tests measure it). The clipper's time goes to this
// function's multiplications: each one saved here shows in the whole run.
inline double tanh_double(double x)
{
    const double a = std::fabs(x);

    // Below 2^-20, a - a^3 / 3 (the next term is under 2^-80 relative).
    // Above it the general form below is exact enough: its error of a few
    // ulps stays under the a^2 / 3 that decides a rounding there.
    const double series = a - (a * (a * a)) * (1.0 / 3);

    // Elsewhere tanh a = -E / (2 + E) with E = expm1(-2a), in (-1, 0]: no
    // cancellation, and E rounds to -1 where tanh rounds to 1.
    // -2a = k ln2 + r with k an integer and |r| <= ln2 / 2. Adding 1.5 * 2^52
    // rounds to an integer held in the low bits. One ln2 in double is
    // enough: its error moves E by under 2^-55 relative.
    const double y = -(a + a);
    const double shifter = 0x1.8p52;
    const double inv_ln2 = 0x1.71547652b82fep0;
    const double ln2 = 0x1.62e42fefa39efp-1;
    const double shifted = y * inv_ln2 + shifter;
    const double k = shifted - shifter;
    const double r = y - k * ln2;

    // expm1(r) = r + r^2 q(r), q of degree 9 fitted to the range by
    // tools/fit_expm1_poly.py (within 2^-54), evaluated by pairs (Estrin)
    // rather than by Horner: the short chains let consecutive samples overlap.
    const double c0 = 0x1.0000000000001p-1;
    const double c1 = 0x1.5555555555556p-3;
    const double c2 = 0x1.5555555553d68p-5;
    const double c3 = 0x1.11111111109b5p-7;
    const double c4 = 0x1.6c16c17889ef1p-10;
    const double c5 = 0x1.a01a01a7c2efep-13;
    const double c6 = 0x1.a019b9149a41cp-16;
    const double c7 = 0x1.71de0db2f6b19p-19;
    const double c8 = 0x1.28917c89a43a7p-22;
    const double c9 = 0x1.af389ecfc4b9cp-26;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double c0_1 = c0 + r * c1;
    const double c2_3 = c2 + r * c3;
    const double c4_5 = c4 + r * c5;
    const double c6_7 = c6 + r * c7;
    const double c8_9 = c8 + r * c9;
    const double c0_3 = c0_1 + r2 * c2_3;
    const double c4_7 = c4_5 + r2 * c6_7;
    const double q = c0_3 + r4 * (c4_7 + r4 * c8_9);
    const double em1 = r + r2 * q;

    // 2^k, built from the integer in the low bits of shifted (k >= -61).
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    bits = (bits + 1023) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);

    // expm1(k ln2 + r) = 2^k expm1(r) + (2^k - 1): both terms exact, one rounding.
    const double e = scale * em1 + (scale - 1.0);
    const double general = -e / (2.0 + e);

    // The choice and the sign as bit masks, which the compiler keeps in the
    // vector loop without spending a multiplication on them.
    uint64_t general_bits, series_bits, sign_bits;
    std::memcpy(&general_bits, &general, sizeof general_bits);
    std::memcpy(&series_bits, &series, sizeof series_bits);
    std::memcpy(&sign_bits, &x, sizeof sign_bits);
    const uint64_t near_zero = std::isless(a, 0x1p-20) ? ~uint64_t{0} : 0;
    const uint64_t result_bits =
        (series_bits & near_zero) | (general_bits & ~near_zero) | (sign_bits & 0x8000000000000000u);
    double result;
    std::memcpy(&result, &result_bits, sizeof result);
    return result;
}

// The clipper, the costliest step per sample, is plain code that the
// compiler vectorises; on x86-64 it is also built for AVX2 (common/simd.h).
// Neither copy uses FMA, so both give the same bits.
TONECAST_INLINE void saturate_block(float* data, int count)
{
    // Two loops: the test of the first would keep the second from vectorising.
    for (int i = 0; i < count; ++i) {
        const float v = data[i];
        data[i] = std::isgreater(std::fabs(v), saturation_clip) ? std::copysign(saturation_clip, v) : v;
    }
    for (int i = 0; i < count; ++i)
        data[i] = static_cast<float>(saturation_level * tanh_double(static_cast<double>(data[i] * saturation_scale)));
}

}  // namespace

SpeakerFilter::SpeakerFilter() = default;

SpeakerFilter::~SpeakerFilter() = default;

void SpeakerFilter::set_mode(int mode)
{
    switch (mode) {
    case 0:
        convolver.set_impulse(speaker_kernel_128_length, speaker_kernel_128, speaker_gain);
        break;
    case 1:
        convolver.set_impulse(speaker_kernel_512_length, speaker_kernel_512, speaker_gain);
        break;
    case 2:
        convolver.set_impulse(speaker_kernel_2048_length, speaker_kernel_2048, speaker_gain);
        break;
    default:
        break;
    }
}

void SpeakerFilter::process(int count)
{
    const int block = convolver.get_block_size();
    if (block == 0)
        return;
    if (count < block) {
        float* in = convolver.get_input_buffer();
        std::fill(in + std::max(count, 0), in + block, 0.0f);
    }
    convolver.process_block();
}

void SpeakerFilter::saturate(float* data, int count)
{
    simd::run<saturate_block>(data, count);
}

}  // namespace tonecast

#include "dsp/speaker_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/speaker_kernels.h"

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
// Within 3 ulp of the exact value in double, and within half an ulp plus
// a trace near 0, where products on the float midpoints are common: the
// results rounded to float are those of the exact tanh but for a handful
// of values (the tests measure it).
inline double tanh_double(double x)
{
    const double a = std::fabs(x);

    // Below 2^-10, the series to a^7 (truncation under 2^-80 relative):
    // a plus a tiny correction, which rounds as the exact value does.
    const double z = a * a;
    const double series = a + a * z * (-1.0 / 3 + z * (2.0 / 15 - z * (17.0 / 315)));

    // Elsewhere tanh a = -E / (2 + E) with E = expm1(-2a), in (-1, 0]: no
    // cancellation, and E rounds to -1 where tanh rounds to 1.
    // -2a = k ln2 + r with k an integer and |r| <= ln2 / 2. Adding 1.5 * 2^52
    // rounds to an integer held in the low bits; ln2_hi has 32 significant
    // bits, so k * ln2_hi and the first difference are exact.
    const double y = -2.0 * a;
    const double shifter = 0x1.8p52;
    const double inv_ln2 = 0x1.71547652b82fep0;
    const double ln2_hi = 0x1.62e42feep-1;
    const double ln2_lo = 0x1.a39ef35793c76p-33;
    const double shifted = y * inv_ln2 + shifter;
    const double k = shifted - shifter;
    const double r = (y - k * ln2_hi) - k * ln2_lo;

    // expm1(r) = r + r^2 q(r), q the Taylor series of (e^r - 1 - r) / r^2
    // to r^11 (truncation below 2e-17 relative), evaluated by pairs (Estrin)
    // rather than by Horner: the short chains let consecutive samples overlap.
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double c01 = 1.0 / 2 + r * (1.0 / 6);
    const double c23 = 1.0 / 24 + r * (1.0 / 120);
    const double c45 = 1.0 / 720 + r * (1.0 / 5040);
    const double c67 = 1.0 / 40320 + r * (1.0 / 362880);
    const double c89 = 1.0 / 3628800 + r * (1.0 / 39916800);
    const double c1011 = 1.0 / 479001600 + r * (1.0 / 6227020800);
    const double c0_3 = c01 + r2 * c23;
    const double c4_7 = c45 + r2 * c67;
    const double c8_11 = c89 + r2 * c1011;
    const double q = (c0_3 + r4 * c4_7) + r8 * c8_11;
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

    // The choice as arithmetic, which the compiler keeps in the vector
    // loop: the two values are within a factor of 2, so series - general
    // is exact and adding it back gives series exactly.
    const double near_zero = std::isless(a, 0x1p-10) ? 1.0 : 0.0;
    return std::copysign(general + near_zero * (series - general), x);
}

// The default build targets SSE2 only; on x86-64 the clipper, the costliest
// step per sample, is also built for AVX2 and the better of the two chosen
// when the program starts. Neither uses FMA, so both give the same bits.
#if defined(__x86_64__) && defined(__ELF__)
#define ALL_TARGETS __attribute__((target_clones("avx2", "default")))
#else
#define ALL_TARGETS
#endif

ALL_TARGETS void saturate_block(float* data, int count)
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
    saturate_block(data, count);
}

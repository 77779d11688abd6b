#include "dsp/radixel.h"

#include <cmath>
#include <utility>

namespace {

const double pi = 3.14159265358979323846;

int significant_bits(unsigned value)
{
    int bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// __restrict: the stages always read one array and write the other, and
// saying so lets the compiler keep values in registers across the stores.
//
// One group of 2b values of a stage from 3 on, d and s pointing at its
// start: the four values without a twiddle, then the butterfly of k and
// b - k (k = 1 ... b/2 - 1) with co = cos(k pi / b), si = sin(k pi / b).
template <typename T>
inline void forward_group_ends(T* d, const T* s, int b, int h)
{
    d[0] = s[0] + s[b];
    d[b] = s[0] - s[b];
    d[h] = s[h];
    d[b + h] = s[b + h];
}

template <typename T>
inline void forward_butterfly(T* __restrict d, const T* __restrict s, int b, int h, int k, T co, T si)
{
    const T v = s[b + k] * co - s[b + h + k] * si;
    d[k] = s[k] + v;
    d[b - k] = s[k] - v;
    const T w = s[b + k] * si + s[b + h + k] * co;
    d[b + k] = w + s[h + k];
    d[2 * b - k] = w - s[h + k];
}

template <typename T>
inline void inverse_group_ends(T* d, const T* s, int b, int h)
{
    d[0] = s[0] + s[b];
    d[b] = s[0] - s[b];
    d[h] = 2 * s[h];
    d[b + h] = 2 * s[b + h];
}

template <typename T>
inline void inverse_butterfly(T* __restrict d, const T* __restrict s, int b, int h, int k, T co, T si)
{
    d[k] = s[k] + s[b - k];
    d[h + k] = s[b + k] - s[2 * b - k];
    const T vr = s[k] - s[b - k];
    const T vi = s[b + k] + s[2 * b - k];
    d[b + k] = vr * co + vi * si;
    d[b + h + k] = vi * co - vr * si;
}

}  // namespace

template <typename T>
Radixel<T>::Radixel(int fft_length)
    : length(fft_length), nbr_bits(significant_bits(static_cast<unsigned>(fft_length - 1)))
{
    const size_t n = static_cast<size_t>(length);
    bit_rev_table.reset(new int32_t[n]);
    bit_rev_table[0] = 0;
    // Reversed-carry increment: add one at the top bit and carry downwards.
    uint32_t r = 0;
    for (size_t i = 1; i < n; ++i) {
        uint32_t m = static_cast<uint32_t>(length) >> 1;
        r ^= m;
        while ((r & m) == 0) {
            m >>= 1;
            r ^= m;
        }
        bit_rev_table[i] = static_cast<int32_t>(r);
    }

    if (nbr_bits >= 4) {
        // One quarter period of cosine per stage 3 ... nbr_bits - 1; the
        // block of stage p starts at 2^(p-1) - 4 and holds 2^(p-1) entries.
        trig_table.reset(new T[(size_t(1) << (nbr_bits - 1)) - 4]);
        for (int p = 3; p < nbr_bits; ++p) {
            const int h = 1 << (p - 1);
            T* block = &trig_table[static_cast<size_t>(h - 4)];
            for (int i = 0; i < h; ++i)
                block[i] = static_cast<T>(std::cos(i * pi / (1 << p)));
        }
    }

    if (nbr_bits >= first_oscillator_stage) {
        const int count = nbr_bits - first_oscillator_stage + 1;
        oscillators.reset(new Oscillator<T>[static_cast<size_t>(count)]);
        for (int i = 0; i < count; ++i)
            oscillators[static_cast<size_t>(i)].set_step(pi / static_cast<double>(1L << (i + first_oscillator_stage)));
    }

    work_buffer.reset(new T[n]);
}

template <typename T>
Radixel<T>::~Radixel() = default;

template <typename T>
void Radixel<T>::forward(T* f, const T* x)
{
    if (nbr_bits == 0) {
        f[0] = x[0];
        return;
    }
    if (nbr_bits == 1) {
        f[0] = x[0] + x[1];
        f[1] = x[0] - x[1];
        return;
    }
    if (nbr_bits == 2) {
        f[1] = x[0] - x[2];
        f[3] = x[1] - x[3];
        const T a = x[0] + x[2];
        const T b = x[1] + x[3];
        f[0] = a + b;
        f[2] = a - b;
        return;
    }
    // The parity of the stage count picks the first destination so that the
    // last stage lands in the caller's array.
    T* s = (nbr_bits & 1) != 0 ? work_buffer.get() : f;
    T* d = (nbr_bits & 1) != 0 ? f : work_buffer.get();
    forward_first_stages(s, x);
    forward_stage2(d, s);
    for (int p = 3; p < nbr_bits; ++p) {
        std::swap(s, d);
        forward_stage(p, d, s);
    }
}

template <typename T>
void Radixel<T>::forward_first_stages(T* dest, const T* x) const
{
    const int32_t* br = bit_rev_table.get();
    for (int c = 0; c < length; c += 4) {
        const T a = x[br[c]];
        const T b = x[br[c + 1]];
        const T d = x[br[c + 2]];
        const T e = x[br[c + 3]];
        dest[c] = (a + b) + (d + e);
        dest[c + 1] = a - b;
        dest[c + 2] = (a + b) - (d + e);
        dest[c + 3] = d - e;
    }
}

template <typename T>
void Radixel<T>::forward_stage2(T* d, const T* s) const
{
    const T sqrt2_2 = static_cast<T>(std::sqrt(2.0) * 0.5);
    for (int c = 0; c < length; c += 8) {
        d[c] = s[c] + s[c + 4];
        d[c + 4] = s[c] - s[c + 4];
        d[c + 2] = s[c + 2];
        d[c + 6] = s[c + 6];
        T v = (s[c + 5] - s[c + 7]) * sqrt2_2;
        d[c + 1] = s[c + 1] + v;
        d[c + 3] = s[c + 1] - v;
        v = (s[c + 5] + s[c + 7]) * sqrt2_2;
        d[c + 5] = v + s[c + 3];
        d[c + 7] = v - s[c + 3];
    }
}

template <typename T>
void Radixel<T>::forward_stage(int stage, T* __restrict d, const T* __restrict s)
{
    const int b = 1 << stage;
    const int h = b >> 1;
    // Two loops rather than a test per butterfly: the table loop is the hot one.
    if (stage < first_oscillator_stage) {
        const T* trig = &trig_table[static_cast<size_t>(h - 4)];
        for (int c = 0; c < length; c += 2 * b) {
            forward_group_ends(d + c, s + c, b, h);
            for (int k = 1; k < h; ++k)
                forward_butterfly(d + c, s + c, b, h, k, trig[k], trig[h - k]);
        }
    } else {
        Oscillator<T>& osc = oscillators[static_cast<size_t>(stage - first_oscillator_stage)];
        for (int c = 0; c < length; c += 2 * b) {
            forward_group_ends(d + c, s + c, b, h);
            osc.reset();
            for (int k = 1; k < h; ++k) {
                osc.step();
                forward_butterfly(d + c, s + c, b, h, k, osc.pos_cos, osc.pos_sin);
            }
        }
    }
}

template <typename T>
void Radixel<T>::inverse(const T* f, T* x)
{
    if (nbr_bits == 0) {
        x[0] = f[0];
        return;
    }
    if (nbr_bits == 1) {
        x[0] = f[0] + f[1];
        x[1] = f[0] - f[1];
        return;
    }
    if (nbr_bits == 2) {
        const T a = f[0] + f[2];
        const T b = f[0] - f[2];
        x[0] = a + 2 * f[1];
        x[2] = a - 2 * f[1];
        x[1] = b + 2 * f[3];
        x[3] = b - 2 * f[3];
        return;
    }
    // Stage 3 writes x and stage 2 the work buffer, so the first stage's
    // destination alternates with the parity of the stage count.
    const T* s = f;
    T* d = (nbr_bits & 1) != 0 ? work_buffer.get() : x;
    for (int p = nbr_bits - 1; p >= 3; --p) {
        inverse_stage(p, d, s);
        s = d;
        d = d == x ? work_buffer.get() : x;
    }
    inverse_stage2(work_buffer.get(), s);
    inverse_last_stages(x, work_buffer.get());
}

template <typename T>
void Radixel<T>::inverse_stage(int stage, T* __restrict d, const T* __restrict s)
{
    const int b = 1 << stage;
    const int h = b >> 1;
    if (stage < first_oscillator_stage) {
        const T* trig = &trig_table[static_cast<size_t>(h - 4)];
        for (int c = 0; c < length; c += 2 * b) {
            inverse_group_ends(d + c, s + c, b, h);
            for (int k = 1; k < h; ++k)
                inverse_butterfly(d + c, s + c, b, h, k, trig[k], trig[h - k]);
        }
    } else {
        Oscillator<T>& osc = oscillators[static_cast<size_t>(stage - first_oscillator_stage)];
        for (int c = 0; c < length; c += 2 * b) {
            inverse_group_ends(d + c, s + c, b, h);
            osc.reset();
            for (int k = 1; k < h; ++k) {
                osc.step();
                inverse_butterfly(d + c, s + c, b, h, k, osc.pos_cos, osc.pos_sin);
            }
        }
    }
}

template <typename T>
void Radixel<T>::inverse_stage2(T* d, const T* s) const
{
    const T sqrt2_2 = static_cast<T>(std::sqrt(2.0) * 0.5);
    for (int c = 0; c < length; c += 8) {
        d[c] = s[c] + s[c + 4];
        d[c + 4] = s[c] - s[c + 4];
        d[c + 2] = 2 * s[c + 2];
        d[c + 6] = 2 * s[c + 6];
        d[c + 1] = s[c + 1] + s[c + 3];
        d[c + 3] = s[c + 5] - s[c + 7];
        const T vr = s[c + 1] - s[c + 3];
        const T vi = s[c + 5] + s[c + 7];
        d[c + 5] = (vr + vi) * sqrt2_2;
        d[c + 7] = (vi - vr) * sqrt2_2;
    }
}

template <typename T>
void Radixel<T>::inverse_last_stages(T* x, const T* s) const
{
    const int32_t* br = bit_rev_table.get();
    for (int c = 0; c < length; c += 4) {
        const T a = s[c];
        const T b = s[c + 1];
        const T d = s[c + 2];
        const T e = s[c + 3];
        x[br[c]] = (a + d) + 2 * b;
        x[br[c + 1]] = (a + d) - 2 * b;
        x[br[c + 2]] = (a - d) + 2 * e;
        x[br[c + 3]] = (a - d) - 2 * e;
    }
}

template <typename T>
void Radixel<T>::normalize(T* x) const
{
    const T mul = T(1) / static_cast<T>(length);
    for (int i = 0; i < length; ++i)
        x[i] *= mul;
}

template class Radixel<float>;

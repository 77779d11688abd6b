#include "dsp/radixel.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "common/numeric.h"
#include "common/simd.h"

namespace tonecast {


namespace {

enum class Direction { Forward, Inverse };

// The number type of one lane: the type itself for a plain number.
template <typename T>
struct Lane {
    using type = T;
};

// Where GCC builds the passes for AVX2, the first radix-8 pass also has a
// packed form on vectors of 8 floats (GCC's own vector types, lowered to
// two SSE halves in the baseline copy): the compiler cannot find by itself
// the transposition its output needs. The same operations in the same order
// as the plain loop, so the same bits.
#if TONECAST_DISPATCH && !defined(__clang__)
#define RADIXEL_VECTORS 1
// The vectors never cross a call (every helper is inlined), so the ABI
// difference that GCC warns about for the baseline copy does not arise; the
// build silences it for this file (passing the values by reference instead
// makes the passes slower).
typedef float Float8 __attribute__((vector_size(32)));
typedef int Index8 __attribute__((vector_size(32)));

template <>
struct Lane<Float8> {
    using type = float;
};

#define INLINE inline __attribute__((always_inline))

INLINE Float8 load8(const float* p)
{
    Float8 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

INLINE void store8(float* p, Float8 v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// Rows r[0] ... r[7] of an 8 x 8 matrix to its columns, in place.
INLINE void transpose8(Float8 (&r)[8])
{
    Float8 t[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = __builtin_shuffle(r[k], r[k + 1], Index8{0, 8, 1, 9, 4, 12, 5, 13});
        t[k + 1] = __builtin_shuffle(r[k], r[k + 1], Index8{2, 10, 3, 11, 6, 14, 7, 15});
    }
    Float8 u[8];
    for (int k = 0; k < 8; k += 4) {
        u[k] = __builtin_shuffle(t[k], t[k + 2], Index8{0, 1, 8, 9, 4, 5, 12, 13});
        u[k + 1] = __builtin_shuffle(t[k], t[k + 2], Index8{2, 3, 10, 11, 6, 7, 14, 15});
        u[k + 2] = __builtin_shuffle(t[k + 1], t[k + 3], Index8{0, 1, 8, 9, 4, 5, 12, 13});
        u[k + 3] = __builtin_shuffle(t[k + 1], t[k + 3], Index8{2, 3, 10, 11, 6, 7, 14, 15});
    }
    for (int k = 0; k < 4; ++k) {
        r[k] = __builtin_shuffle(u[k], u[k + 4], Index8{0, 1, 2, 3, 8, 9, 10, 11});
        r[k + 4] = __builtin_shuffle(u[k], u[k + 4], Index8{4, 5, 6, 7, 12, 13, 14, 15});
    }
}
#endif

// A complex value in registers; the arrays hold real and imaginary parts
// apart.
template <typename T>
struct Cx {
    T re;
    T im;
};

// Forced inline: on vectors of 8 floats these must never be called across
// the baseline and the AVX2 copies, which pass such vectors differently
// (an unoptimised build would otherwise call them and get garbage).
template <typename T>
TONECAST_INLINE Cx<T> operator+(Cx<T> a, Cx<T> b)
{
    return {a.re + b.re, a.im + b.im};
}

template <typename T>
TONECAST_INLINE Cx<T> operator-(Cx<T> a, Cx<T> b)
{
    return {a.re - b.re, a.im - b.im};
}

// Multiplication by the twiddle w = (wr, wi) going forward and by its
// conjugate going back, so one table serves both directions.
template <Direction dir, typename T>
TONECAST_INLINE Cx<T> turn(Cx<T> a, T wr, T wi)
{
    if (dir == Direction::Forward)
        return {a.re * wr - a.im * wi, a.re * wi + a.im * wr};
    return {a.re * wr + a.im * wi, a.im * wr - a.re * wi};
}

// The radix-4 butterfly: y_j = sum_l x_l (-+i)^(jl), -i going forward.
template <Direction dir, typename T>
TONECAST_INLINE void butterfly4(Cx<T> a, Cx<T> b, Cx<T> c, Cx<T> d, Cx<T>& y0, Cx<T>& y1, Cx<T>& y2, Cx<T>& y3)
{
    const Cx<T> t0 = a + c;
    const Cx<T> t1 = a - c;
    const Cx<T> t2 = b + d;
    const Cx<T> bd = b - d;
    const Cx<T> t3 = dir == Direction::Forward ? Cx<T>{bd.im, -bd.re} : Cx<T>{-bd.im, bd.re};
    y0 = t0 + t2;
    y1 = t1 + t3;
    y2 = t0 - t2;
    y3 = t1 - t3;
}

// The radix-8 butterfly from two radix-4 ones over the even and the odd
// inputs: y_j = E_j + w8^j O_j and y_(j+4) = E_j - w8^j O_j, with
// w8 = e^(-+i pi / 4), whose powers need only sums and one product by sqrt(1/2).
template <Direction dir, typename T>
TONECAST_INLINE void butterfly8(const Cx<T> (&x)[8], Cx<T> (&y)[8])
{
    const typename Lane<T>::type h = static_cast<typename Lane<T>::type>(0.70710678118654752440);
    Cx<T> e0, e1, e2, e3, o0, o1, o2, o3;
    butterfly4<dir>(x[0], x[2], x[4], x[6], e0, e1, e2, e3);
    butterfly4<dir>(x[1], x[3], x[5], x[7], o0, o1, o2, o3);
    const bool fwd = dir == Direction::Forward;
    const Cx<T> t1 = fwd ? Cx<T>{h * (o1.re + o1.im), h * (o1.im - o1.re)}
                         : Cx<T>{h * (o1.re - o1.im), h * (o1.im + o1.re)};
    const Cx<T> t2 = fwd ? Cx<T>{o2.im, -o2.re} : Cx<T>{-o2.im, o2.re};
    const Cx<T> t3 = fwd ? Cx<T>{h * (o3.im - o3.re), -h * (o3.re + o3.im)}
                         : Cx<T>{-h * (o3.re + o3.im), h * (o3.re - o3.im)};
    y[0] = e0 + o0;
    y[1] = e1 + t1;
    y[2] = e2 + t2;
    y[3] = e3 + t3;
    y[4] = e0 - o0;
    y[5] = e1 - t1;
    y[6] = e2 - t2;
    y[7] = e3 - t3;
}

// Complex arrays as the passes see them: separate real and imaginary
// arrays (Halves), or interleaved pairs (Pairs, the real signal seen as
// complex values). A pass reads one buffer and writes another, and each
// output row is an array of its own: the __restrict says so, which lets
// the loops vectorise without run-time alias checks.
template <typename P>
struct Halves {
    using Value = typename std::remove_const<P>::type;
    P* __restrict re;
    P* __restrict im;

    Cx<Value> get(int i) const { return {re[i], im[i]}; }
    void set(int i, Cx<Value> v) const
    {
        re[i] = v.re;
        im[i] = v.im;
    }
    Halves at(int i) const { return {re + i, im + i}; }
#ifdef RADIXEL_VECTORS
    // get8: values i ... i + 7, lane k holding value i + lane_order[k];
    // ordered puts a vector loaded in natural order (the twiddles) in the
    // same lane order.
    static constexpr int lane_order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    INLINE Cx<Float8> get8(int i) const { return {load8(re + i), load8(im + i)}; }
    static INLINE Float8 ordered(Float8 v) { return v; }
#endif
};

template <typename P>
struct Pairs {
    using Value = typename std::remove_const<P>::type;
    P* __restrict data;

    Cx<Value> get(int i) const { return {data[2 * i], data[2 * i + 1]}; }
    void set(int i, Cx<Value> v) const
    {
        data[2 * i] = v.re;
        data[2 * i + 1] = v.im;
    }
    Pairs at(int i) const { return {data + 2 * i}; }
#ifdef RADIXEL_VECTORS
    // Apart in one shuffle each, the real and imaginary parts come in the
    // order of the 128-bit halves of the two loads, 0 1 4 5 2 3 6 7; the
    // lanes of the vectors met with them are put in that order too.
    static constexpr int lane_order[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    INLINE Cx<Float8> get8(int i) const
    {
        const Float8 a = load8(data + 2 * i);
        const Float8 b = load8(data + 2 * i + 8);
        return {__builtin_shuffle(a, b, Index8{0, 2, 8, 10, 4, 6, 12, 14}),
                __builtin_shuffle(a, b, Index8{1, 3, 9, 11, 5, 7, 13, 15})};
    }
    static INLINE Float8 ordered(Float8 v) { return __builtin_shuffle(v, Index8{0, 1, 4, 5, 2, 3, 6, 7}); }
#endif
};

template <typename T>
using CxIn = Halves<const T>;

// The passes after the first run their inner loops in groups of lanes
// values, a fixed count the compiler vectorises without run-time checks:
// 8 (one AVX vector of floats, two SSE ones) where the rows are long
// enough, else 4 (their lengths are multiples of 4).
constexpr int wide_lanes = 8;
constexpr int narrow_lanes = 4;

// The passes, built from one source for the baseline target and for AVX2:
// included twice rather than inlined into two copies, which would lose
// their __restrict.
namespace baseline {
#include "dsp/radixel_passes.inc"
} // namespace baseline

#if TONECAST_DISPATCH
TONECAST_AVX2_BEGIN
namespace avx2 {
#include "dsp/radixel_passes.inc"
} // namespace avx2
TONECAST_AVX2_END

// The copy of a pass for the level in force.
#define PASS(...) (simd::level() == simd::Level::Avx2 ? avx2::__VA_ARGS__ : baseline::__VA_ARGS__)
#else
#define PASS(...) baseline::__VA_ARGS__
#endif

template <Direction dir, typename Out, typename T = typename Out::Value>
void radix4_pass_rows(int n, int s, CxIn<T> x, Out y, const T* tw)
{
    if (s % wide_lanes == 0)
        PASS(radix4_pass<wide_lanes, dir, Out>)(n, s, x, y, y.at(s), y.at(2 * s), y.at(3 * s), tw);
    else
        PASS(radix4_pass<narrow_lanes, dir, Out>)(n, s, x, y, y.at(s), y.at(2 * s), y.at(3 * s), tw);
}

// The first pass over the whole N/2-point transform: radix 8 when
// log2(N/2) is odd, else radix 4. Returns the size of the sub-transforms
// left to the radix-4 passes.
template <Direction dir, typename In, typename Out, typename T = typename Out::Value>
int first_pass(bool radix8, int half, In x, Out y, const T* tw)
{
    if (radix8) {
#ifdef RADIXEL_VECTORS
        if (simd::level() != simd::Level::Plain)
            PASS(radix8_first_pass<dir, true, In, Out>)(half / 8, x, y, tw);
        else
#endif
            baseline::radix8_first_pass<dir, false, In, Out>(half / 8, x, y, tw);
        return half / 8;
    }
    PASS(radix4_first_pass<dir, In, Out>)(half / 4, x, y, tw);
    return half / 4;
}

// The product of two spectra in place, for the lengths below 8.
template <typename T>
void multiply_spectra(int n, T* f, const T* sp)
{
    const int half = n / 2;
    f[0] *= sp[0];
    if (n == 1)
        return;
    f[half] *= sp[half];
    for (int k = 1; k < half; ++k) {
        const T ar = sp[k];
        const T ai = sp[half + k];
        const T br = f[k];
        const T bi = f[half + k];
        f[k] = ar * br - ai * bi;
        f[half + k] = ai * br + ar * bi;
    }
}

}  // namespace

template <typename T>
Radixel<T>::Radixel(int fft_length)
    : length(fft_length), nbr_bits(significant_bits(static_cast<unsigned>(fft_length - 1)))
{
    const size_t n = static_cast<size_t>(length);
    if (nbr_bits >= 3) {
        const int half = length / 2;
        const int first_radix = has_radix8_pass() ? 8 : 4;
        size_t size = static_cast<size_t>(half) + 2 * (first_radix - 1) * static_cast<size_t>(half / first_radix);
        for (int sub = half / first_radix; sub >= 4; sub /= 4)
            size += 6 * static_cast<size_t>(sub / 4);
        trig_table = make_aligned_array<T>(size);
        // Per pass of radix r over sub-transforms of sub points, for
        // j = 1 ... r - 1: cos and -sin of 2 pi j p / sub, p = 0 ... sub/r - 1.
        T* block = trig_table.get();
        for (int sub = half, radix = first_radix; sub >= 4; sub /= radix, radix = 4) {
            const int m = sub / radix;
            for (int j = 1; j < radix; ++j) {
                for (int p = 0; p < m; ++p) {
                    const double angle = 2.0 * pi * j * p / sub;
                    block[(2 * j - 2) * m + p] = static_cast<T>(std::cos(angle));
                    block[(2 * j - 1) * m + p] = static_cast<T>(-std::sin(angle));
                }
            }
            block += 2 * (radix - 1) * m;
        }
        // The split: cos and sin of 2 pi k / N, k = 0 ... N/4 - 1.
        split_offset = static_cast<int>(block - trig_table.get());
        const int quarter = half / 2;
        for (int k = 0; k < quarter; ++k) {
            const double angle = 2.0 * pi * k / length;
            block[k] = static_cast<T>(std::cos(angle));
            block[quarter + k] = static_cast<T>(std::sin(angle));
        }
    }
    work_buffer = make_aligned_array<T>(n);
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
    // The passes alternate between f and the work buffer, starting so that
    // the split, last, writes f.
    T* z = pass_count() % 2 == 0 ? f : work_buffer.get();
    z = forward_passes(x, z, z == f ? work_buffer.get() : f);
    const int quarter = length / 4;
    PASS(split_forward<T>)(length / 2, z, z + length / 2, f, split_table(), split_table() + quarter);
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
    const int half = length / 2;
    const int quarter = half / 2;
    // The split first, then the passes alternating between x and the work
    // buffer; the last pass writes x, the complex values interleaved.
    T* z = pass_count() % 2 == 0 ? x : work_buffer.get();
    PASS(split_inverse<T>)(half, f, z, z + half, split_table(), split_table() + quarter);
    inverse_passes(z, z == x ? work_buffer.get() : x, x, 0);
}

template <typename T>
void Radixel<T>::convolve(const T* x, const T* spectrum, T* y, int first)
{
    if (nbr_bits < 3) {
        forward(work_buffer.get(), x);
        multiply_spectra(length, work_buffer.get(), spectrum);
        inverse(work_buffer.get(), y);
        return;
    }
    // As many passes forward as back plus the middle one: an odd count
    // alternating between y and the work buffer ends in y if it starts there.
    const int half = length / 2;
    const int quarter = half / 2;
    T* z = forward_passes(x, y, work_buffer.get());
    T* w = z == y ? work_buffer.get() : y;
    PASS(split_multiply_join<T>)(half, z, z + half, spectrum, w, w + half, split_table(),
                                 split_table() + quarter);
    inverse_passes(w, z, y, first / 2);
}

template <typename T>
T* Radixel<T>::forward_passes(const T* x, T* a, T* b)
{
    const int half = length / 2;
    const auto input = [half](const T* buffer) { return CxIn<T>{buffer, buffer + half}; };
    const auto halves = [half](T* buffer) { return Halves<T>{buffer, buffer + half}; };
    T* src = b;
    T* dest = a;
    const T* tw = trig_table.get();
    int sub = first_pass<Direction::Forward>(has_radix8_pass(), half, Pairs<const T>{x}, halves(dest), tw);
    // The first pass's block: 2 (r - 1) half / r values, half / r = sub.
    tw += 2 * half - 2 * sub;
    for (; sub >= 4; sub /= 4) {
        std::swap(src, dest);
        radix4_pass_rows<Direction::Forward>(sub, half / sub, input(src), halves(dest), tw);
        tw += 6 * (sub / 4);
    }
    return dest;
}

template <typename T>
void Radixel<T>::inverse_passes(T* z, T* other, T* x, int from)
{
    const int half = length / 2;
    const auto input = [half](const T* buffer) { return CxIn<T>{buffer, buffer + half}; };
    const auto halves = [half](T* buffer) { return Halves<T>{buffer, buffer + half}; };
    const Pairs<T> pairs{x};
    T* src = z;
    T* dest = other;
    const T* tw = trig_table.get();
    if (pass_count() == 1) {
        first_pass<Direction::Inverse>(has_radix8_pass(), half, input(src), pairs, tw);
        return;
    }
    int sub = first_pass<Direction::Inverse>(has_radix8_pass(), half, input(src), halves(dest), tw);
    tw += 2 * half - 2 * sub;
    for (; sub > 4; sub /= 4) {
        std::swap(src, dest);
        radix4_pass_rows<Direction::Inverse>(sub, half / sub, input(src), halves(dest), tw);
        tw += 6 * (sub / 4);
    }
    std::swap(src, dest);
    const int s = half / 4;
    if (from < s) {
        radix4_pass_rows<Direction::Inverse>(sub, s, input(src), pairs, tw);
    } else if (s % wide_lanes == 0) {
        PASS(radix4_last_pass_from<wide_lanes, Direction::Inverse, T>)(s, from, input(src), pairs.at(s),
                                                                       pairs.at(2 * s), pairs.at(3 * s));
    } else {
        PASS(radix4_last_pass_from<narrow_lanes, Direction::Inverse, T>)(s, from, input(src), pairs.at(s),
                                                                         pairs.at(2 * s), pairs.at(3 * s));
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

}  // namespace tonecast

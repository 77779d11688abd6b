#include "dsp/radixel.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "common/numeric.h"

namespace {

// The loops below vectorise only as functions of their own, where the
// __restrict of their parameters holds; GCC loses it once they are inlined.
// The default build targets SSE2 only; with GCC on x86-64 the passes are
// also built for AVX2 and the better of the two chosen when the program
// starts (a multiversioned function is never inlined). No FMA in either,
// so both give the same bits.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__clang__)
#define PASS __attribute__((target_clones("avx2", "default")))
#else
#define PASS __attribute__((noinline))
#endif

enum class Direction { Forward, Inverse };

// The number type of one lane: the type itself for a plain number.
template <typename T>
struct Lane {
    using type = T;
};

// Where GCC builds the passes for AVX2, the first radix-8 pass also has a
// form on vectors of 8 floats (GCC's own vector types, lowered to two SSE
// halves in the default build): the compiler cannot find by itself the
// transposition its output needs. The same operations in the same order as
// the plain loop, so the same bits.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__clang__)
#define RADIXEL_VECTORS 1
// The vectors never cross a call (every helper is inlined), so the ABI
// difference GCC warns about for the default build does not arise. (Its
// note about the change is silenced for this file in the build; passing
// the values by reference instead makes the passes slower.)
#pragma GCC diagnostic ignored "-Wpsabi"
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

template <typename T>
inline Cx<T> operator+(Cx<T> a, Cx<T> b)
{
    return {a.re + b.re, a.im + b.im};
}

template <typename T>
inline Cx<T> operator-(Cx<T> a, Cx<T> b)
{
    return {a.re - b.re, a.im - b.im};
}

// Multiplication by the twiddle w = (wr, wi) going forward and by its
// conjugate going back, so one table serves both directions.
template <Direction dir, typename T>
inline Cx<T> turn(Cx<T> a, T wr, T wi)
{
    if (dir == Direction::Forward)
        return {a.re * wr - a.im * wi, a.re * wi + a.im * wr};
    return {a.re * wr + a.im * wi, a.im * wr - a.re * wi};
}

// The radix-4 butterfly: y_j = sum_l x_l (-+i)^(jl), -i going forward.
template <Direction dir, typename T>
inline void butterfly4(Cx<T> a, Cx<T> b, Cx<T> c, Cx<T> d, Cx<T>& y0, Cx<T>& y1, Cx<T>& y2, Cx<T>& y3)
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
inline void butterfly8(const Cx<T> (&x)[8], Cx<T> (&y)[8])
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

// The first radix-4 pass, over the whole transform of 4m points:
// y[4p + j] = (sum_l x[p + l m] (-+i)^(jl)) w^(jp), w = e^(-+2 pi i / 4m).
// The loop runs along p, reading four contiguous streams; tw holds the
// real and imaginary parts of w^p, w^2p and w^3p, m values each.
template <Direction dir, typename In, typename Out, typename T = typename Out::Value>
PASS void radix4_first_pass(int m, In x, Out y, const T* __restrict tw)
{
    for (int p = 0; p < m; ++p) {
        Cx<T> y0, y1, y2, y3;
        butterfly4<dir>(x.get(p), x.get(p + m), x.get(p + 2 * m), x.get(p + 3 * m), y0, y1, y2, y3);
        y.set(4 * p, y0);
        y.set(4 * p + 1, turn<dir>(y1, tw[p], tw[m + p]));
        y.set(4 * p + 2, turn<dir>(y2, tw[2 * m + p], tw[3 * m + p]));
        y.set(4 * p + 3, turn<dir>(y3, tw[4 * m + p], tw[5 * m + p]));
    }
}

// The first pass when log2(N/2) is odd, radix 8 so that every later pass
// is radix 4 with rows of at least 8 values:
// y[8p + j] = (sum_l x[p + l m] w8^(jl)) w^(jp), w = e^(-+2 pi i / 8m);
// tw holds the real and imaginary parts of w^(jp), j = 1 ... 7, m values each.
template <Direction dir, typename In, typename Out, typename T = typename Out::Value>
PASS void radix8_first_pass(int m, In x, Out y, const T* __restrict tw)
{
    int p = 0;
#ifdef RADIXEL_VECTORS
    if constexpr (std::is_same<Out, Halves<float>>::value) {
        // Eight butterflies side by side, their outputs rows j of an 8 x 8
        // matrix whose columns are the eight values y[8p + j] to store.
        for (; p + 8 <= m; p += 8) {
            Cx<Float8> a[8];
            Cx<Float8> v[8];
            for (int l = 0; l < 8; ++l)
                a[l] = x.get8(p + l * m);
            butterfly8<dir>(a, v);
            Float8 re[8];
            Float8 im[8];
            re[0] = v[0].re;
            im[0] = v[0].im;
            for (int j = 1; j < 8; ++j) {
                const Float8 wr = In::ordered(load8(tw + (2 * j - 2) * m + p));
                const Float8 wi = In::ordered(load8(tw + (2 * j - 1) * m + p));
                const Cx<Float8> t = turn<dir>(v[j], wr, wi);
                re[j] = t.re;
                im[j] = t.im;
            }
            transpose8(re);
            transpose8(im);
            for (int i = 0; i < 8; ++i) {
                const int row = 8 * (p + In::lane_order[i]);
                store8(y.re + row, re[i]);
                store8(y.im + row, im[i]);
            }
        }
    }
#endif
    for (; p < m; ++p) {
        Cx<T> a[8];
        Cx<T> v[8];
        for (int l = 0; l < 8; ++l)
            a[l] = x.get(p + l * m);
        butterfly8<dir>(a, v);
        y.set(8 * p, v[0]);
        for (int j = 1; j < 8; ++j)
            y.set(8 * p + j, turn<dir>(v[j], tw[(2 * j - 2) * m + p], tw[(2 * j - 1) * m + p]));
    }
}

// A later radix-4 pass over sub-transforms of n points, s = (N/2) / n of
// them side by side: y[s(4p + j) + q] = (sum_l x[s(p + l m) + q] (-+i)^(jl)) w^(jp).
// The inner loop runs along q, contiguous for every p. yj is y from row j
// on (y + j s), so the four rows written by one butterfly are four arrays.
template <int lanes, Direction dir, typename Out, typename T = typename Out::Value>
PASS void radix4_pass(int n, int s, CxIn<T> x, Out y0, Out y1, Out y2, Out y3, const T* __restrict tw)
{
    const int m = n / 4;
    const int sm = s * m;
    // p = 0: every twiddle is 1.
    for (int q = 0; q < s; q += lanes) {
        for (int l = q; l < q + lanes; ++l) {
            Cx<T> v0, v1, v2, v3;
            butterfly4<dir>(x.get(l), x.get(l + sm), x.get(l + 2 * sm), x.get(l + 3 * sm), v0, v1, v2, v3);
            y0.set(l, v0);
            y1.set(l, v1);
            y2.set(l, v2);
            y3.set(l, v3);
        }
    }
    for (int p = 1; p < m; ++p) {
        const T w1r = tw[p], w1i = tw[m + p];
        const T w2r = tw[2 * m + p], w2i = tw[3 * m + p];
        const T w3r = tw[4 * m + p], w3i = tw[5 * m + p];
        const int in = s * p;
        const int out = 4 * s * p;
        for (int q = 0; q < s; q += lanes) {
            for (int l = q; l < q + lanes; ++l) {
                Cx<T> v0, v1, v2, v3;
                butterfly4<dir>(x.get(in + l), x.get(in + l + sm), x.get(in + l + 2 * sm), x.get(in + l + 3 * sm),
                                v0, v1, v2, v3);
                y0.set(out + l, v0);
                y1.set(out + l, turn<dir>(v1, w1r, w1i));
                y2.set(out + l, turn<dir>(v2, w2r, w2i));
                y3.set(out + l, turn<dir>(v3, w3r, w3i));
            }
        }
    }
}

// The last inverse pass (sub-transforms of 4 points, s of them) when only
// the values from `from` on are read, from >= s: row 0 is left out, row 1
// starts at the group of lanes holding value from (rows 2 and 3 are whole).
template <int lanes, Direction dir, typename T>
PASS void radix4_last_pass_from(int s, int from, CxIn<T> x, Pairs<T> y1, Pairs<T> y2, Pairs<T> y3)
{
    const int start = std::min(s, (from - s) / lanes * lanes);
    for (int q = 0; q < start; q += lanes) {
        for (int l = q; l < q + lanes; ++l) {
            Cx<T> v0, v1, v2, v3;
            butterfly4<dir>(x.get(l), x.get(l + s), x.get(l + 2 * s), x.get(l + 3 * s), v0, v1, v2, v3);
            y2.set(l, v2);
            y3.set(l, v3);
        }
    }
    for (int q = start; q < s; q += lanes) {
        for (int l = q; l < q + lanes; ++l) {
            Cx<T> v0, v1, v2, v3;
            butterfly4<dir>(x.get(l), x.get(l + s), x.get(l + 2 * s), x.get(l + 3 * s), v0, v1, v2, v3);
            y1.set(l, v1);
            y2.set(l, v2);
            y3.set(l, v3);
        }
    }
}

template <Direction dir, typename Out, typename T = typename Out::Value>
void radix4_pass_rows(int n, int s, CxIn<T> x, Out y, const T* tw)
{
    if (s % wide_lanes == 0)
        radix4_pass<wide_lanes, dir>(n, s, x, y, y.at(s), y.at(2 * s), y.at(3 * s), tw);
    else
        radix4_pass<narrow_lanes, dir>(n, s, x, y, y.at(s), y.at(2 * s), y.at(3 * s), tw);
}

// The first pass over the whole N/2-point transform: radix 8 when
// log2(N/2) is odd, else radix 4. Returns the size of the sub-transforms
// left to the radix-4 passes.
template <Direction dir, typename In, typename Out, typename T = typename Out::Value>
int first_pass(bool radix8, int half, In x, Out y, const T* tw)
{
    if (radix8) {
        radix8_first_pass<dir>(half / 8, x, y, tw);
        return half / 8;
    }
    radix4_first_pass<dir>(half / 4, x, y, tw);
    return half / 4;
}

// From Z, the transform of z[n] = x[2n] + i x[2n+1] (zr, zi: M = N/2 values
// each), to the spectrum of x. With E and O the transforms of the even and
// odd samples, E[k] = (Z[k] + conj Z[M-k]) / 2, O[k] = (Z[k] - conj Z[M-k]) / 2i,
// X[k] = E[k] + W^k O[k] and X[M-k] = conj(E[k] - W^k O[k]), W = e^(-2 pi i / N).
// cs and sn hold cos and sin of 2 pi k / N.
template <typename T>
PASS void split_forward(int half, const T* __restrict zr, const T* __restrict zi, T* __restrict f,
                            const T* __restrict cs, const T* __restrict sn)
{
    const T h = T(0.5);
    const int quarter = half / 2;
    f[0] = zr[0] + zi[0];
    f[half] = zr[0] - zi[0];
    // Index k from the start and from the end of each half, through four
    // pointers that never meet (k < N/4).
    T* __restrict re_up = f;
    T* __restrict re_down = f + half;
    T* __restrict im_up = f + half;
    T* __restrict im_down = f + 2 * half;
    for (int k = 1; k < quarter; ++k) {
        const T er = h * (zr[k] + zr[half - k]);
        const T ei = h * (zi[k] - zi[half - k]);
        const T o_r = h * (zi[k] + zi[half - k]);
        const T o_i = h * (zr[half - k] - zr[k]);
        const T tr = cs[k] * o_r + sn[k] * o_i;
        const T ti = cs[k] * o_i - sn[k] * o_r;
        re_up[k] = er + tr;
        im_up[k] = -(ei + ti);
        re_down[-k] = er - tr;
        im_down[-k] = ei - ti;
    }
    f[quarter] = zr[quarter];
    f[half + quarter] = zi[quarter];
}

// The way back: 2 Z[k] = (X[k] + conj X[M-k]) + i W^-k (X[k] - conj X[M-k]),
// so that the unscaled inverse of the N/2 points gives N z.
template <typename T>
PASS void split_inverse(int half, const T* __restrict f, T* __restrict zr, T* __restrict zi,
                            const T* __restrict cs, const T* __restrict sn)
{
    const int quarter = half / 2;
    zr[0] = f[0] + f[half];
    zi[0] = f[0] - f[half];
    const T* __restrict re_down = f + half;
    const T* __restrict im_up = f + half;
    const T* __restrict im_down = f + 2 * half;
    T* __restrict zr_down = zr + half;
    T* __restrict zi_down = zi + half;
    for (int k = 1; k < quarter; ++k) {
        // X[k] = f[k] - i f[M+k], X[M-k] = f[M-k] - i f[N-k].
        const T pr = f[k] + re_down[-k];
        const T pi_ = im_down[-k] - im_up[k];
        const T qr = f[k] - re_down[-k];
        const T qi = -(im_up[k] + im_down[-k]);
        const T u = sn[k] * qr + cs[k] * qi;
        const T v = cs[k] * qr - sn[k] * qi;
        zr[k] = pr - u;
        zi[k] = pi_ + v;
        zr_down[-k] = pr + u;
        zi_down[-k] = v - pi_;
    }
    zr[quarter] = 2 * f[quarter];
    zi[quarter] = 2 * f[half + quarter];
}

// The middle of a convolution, from Z to the Z of the product of the
// spectrum of x with the spectrum sp (same layout): split_forward, the
// complex product and split_inverse in one pass, bins k and M-k together,
// with the same operations in the same order as the three apart.
template <typename T>
PASS void split_multiply_join(int half, const T* __restrict zr, const T* __restrict zi, const T* __restrict sp,
                              T* __restrict wr, T* __restrict wi, const T* __restrict cs, const T* __restrict sn)
{
    const T h = T(0.5);
    const int quarter = half / 2;
    const T dc = (zr[0] + zi[0]) * sp[0];
    const T nyquist = (zr[0] - zi[0]) * sp[half];
    wr[0] = dc + nyquist;
    wi[0] = dc - nyquist;
    // Bins k and M-k of sp: re_up, im_up and re_down, im_down.
    const T* __restrict re_down = sp + half;
    const T* __restrict im_up = sp + half;
    const T* __restrict im_down = sp + 2 * half;
    T* __restrict wr_down = wr + half;
    T* __restrict wi_down = wi + half;
    const auto bins = [=](int k) {
        // X[k] = (ar, -an) and X[M-k] = (br, -bn), as split_forward.
        const T er = h * (zr[k] + zr[half - k]);
        const T ei = h * (zi[k] - zi[half - k]);
        const T o_r = h * (zi[k] + zi[half - k]);
        const T o_i = h * (zr[half - k] - zr[k]);
        const T tr = cs[k] * o_r + sn[k] * o_i;
        const T ti = cs[k] * o_i - sn[k] * o_r;
        const T ar = er + tr;
        const T an = -(ei + ti);
        const T br = er - tr;
        const T bn = ei - ti;
        // The products, stored the same way.
        const T pr_k = sp[k] * ar - im_up[k] * an;
        const T pn_k = im_up[k] * ar + sp[k] * an;
        const T pr_m = re_down[-k] * br - im_down[-k] * bn;
        const T pn_m = im_down[-k] * br + re_down[-k] * bn;
        // Back to Z, as split_inverse.
        const T pr = pr_k + pr_m;
        const T pi_ = pn_m - pn_k;
        const T qr = pr_k - pr_m;
        const T qi = -(pn_k + pn_m);
        const T u = sn[k] * qr + cs[k] * qi;
        const T v = cs[k] * qr - sn[k] * qi;
        wr[k] = pr - u;
        wi[k] = pi_ + v;
        wr_down[-k] = pr + u;
        wi_down[-k] = v - pi_;
    };
    // Bins 1 ... 7 apart, so that the loads and stores going up start on a
    // vector's boundary in the loop.
    const int head = std::min(8, quarter);
    for (int k = 1; k < head; ++k)
        bins(k);
    for (int k = head; k < quarter; ++k)
        bins(k);
    const T qr = sp[quarter] * zr[quarter] - sp[half + quarter] * zi[quarter];
    const T qn = sp[half + quarter] * zr[quarter] + sp[quarter] * zi[quarter];
    wr[quarter] = 2 * qr;
    wi[quarter] = 2 * qn;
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
    split_forward(length / 2, z, z + length / 2, f, split_table(), split_table() + quarter);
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
    split_inverse(half, f, z, z + half, split_table(), split_table() + quarter);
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
    split_multiply_join(half, z, z + half, spectrum, w, w + half, split_table(), split_table() + quarter);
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
        radix4_last_pass_from<wide_lanes, Direction::Inverse>(s, from, input(src), pairs.at(s), pairs.at(2 * s),
                                                              pairs.at(3 * s));
    } else {
        radix4_last_pass_from<narrow_lanes, Direction::Inverse>(s, from, input(src), pairs.at(s), pairs.at(2 * s),
                                                                pairs.at(3 * s));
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

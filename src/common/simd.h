#pragma once

#include <algorithm>

// What vectorised code the build holds, and which of its variants runs.
//
// Every vectorised routine keeps its plain form, and its variants stand at
// levels:
//   Plain   the plain code for the baseline target (whose loops the
//           compiler may still vectorise);
//   Packed  code written on GNU vector types (SSE2 registers on x86-64),
//           for the same target;
//   Avx2    the code of the level below built once more for AVX2 (x86-64).
// A routine runs the highest level it has up to the one in force: the best
// that the build and the CPU allow, chosen at start-up. Tests lower it to
// run each variant. All levels give the same bits:
// none uses FMA, and the vector code does the plain code's operations in
// the same order.
//
// The CMake option TONECAST_PORTABLE defines TONECAST_PORTABLE=1, which
// builds the plain code alone: no vector types, no AVX2 copies.

#if !defined(TONECAST_PORTABLE)
#define TONECAST_PORTABLE 0
#endif

// GNU vector types (vector_size), which GCC and clang lower to any target.
#if !TONECAST_PORTABLE && defined(__GNUC__)
#define TONECAST_VECTORS 1
#else
#define TONECAST_VECTORS 0
#endif

// The SSE2 builtins on 128-bit vectors; __builtin_shufflevector came to GCC
// with version 12, clang has long had it.
#if TONECAST_VECTORS && defined(__SSE2__) && (defined(__clang__) || __GNUC__ >= 12)
#define TONECAST_SSE2 1
#else
#define TONECAST_SSE2 0
#endif

// AVX2 copies beside the baseline ones, chosen by the CPU's features at
// start-up (unlike target_clones, which no test could overrule).
#if TONECAST_VECTORS && defined(__x86_64__)
#define TONECAST_DISPATCH 1
#else
#define TONECAST_DISPATCH 0
#endif

// A routine's body, inlined into each copy of it.
#if defined(__GNUC__)
#define TONECAST_INLINE inline __attribute__((always_inline))
#define TONECAST_NOINLINE __attribute__((noinline))
#else
#define TONECAST_INLINE inline
#define TONECAST_NOINLINE
#endif

// Functions defined between these two are built for AVX2: code included
// once more between them (see dsp/radixel.cpp) has its copy for AVX2.
#if TONECAST_DISPATCH && defined(__clang__)
#define TONECAST_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define TONECAST_AVX2_END _Pragma("clang attribute pop")
#elif TONECAST_DISPATCH
#define TONECAST_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define TONECAST_AVX2_END _Pragma("GCC pop_options")
#endif

namespace tonecast {

namespace simd {

enum class Level { Plain, Packed, Avx2 };

// The best level of this build on this CPU.
inline Level best_level()
{
#if TONECAST_DISPATCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return Level::Avx2;
#endif
    return TONECAST_VECTORS ? Level::Packed : Level::Plain;
}

namespace detail {
// Chosen at start-up. Read before that (by another static initialiser), it
// is still Plain: slower, the same bits.
inline Level level_in_force = best_level();
} // namespace detail

inline Level level() { return detail::level_in_force; }

// Sets the level in force, never above best_level(): for tests, between
// conversions.
inline void set_level(Level wanted) { detail::level_in_force = std::min(wanted, best_level()); }

// A routine's body, a function marked TONECAST_INLINE so that it takes the
// target of the copy it is inlined into, as a function of its own for the
// baseline target and one for AVX2. Only for bodies whose loops vectorise
// without __restrict: GCC drops it from an inlined body. Code that needs it
// is built twice between TONECAST_AVX2_BEGIN and TONECAST_AVX2_END instead.
template <auto body, typename... Args>
TONECAST_NOINLINE void run_baseline(Args... args)
{
    body(args...);
}

#if TONECAST_DISPATCH
template <auto body, typename... Args>
__attribute__((noinline, target("avx2"))) void run_avx2(Args... args)
{
    body(args...);
}
#endif

// The copy of body for the level in force.
template <auto body, typename... Args>
inline void run(Args... args)
{
#if TONECAST_DISPATCH
    if (level() == Level::Avx2) {
        run_avx2<body>(args...);
        return;
    }
#endif
    run_baseline<body>(args...);
}

} // namespace simd

}  // namespace tonecast

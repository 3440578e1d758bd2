// The primitives that every step of the adaptive windows shares: the
// window, its energy, the test, the two-lane double addition and the
// interrupt budget. Internal to the core: the entry points include
// adaptive_windows.h only.
#ifndef VDAR_WINDOW_PRIMITIVES_H
#define VDAR_WINDOW_PRIMITIVES_H

#include "floating_point.h"

#include <cstring>

#include "adaptive_windows.h"

namespace vdar {

// Index arithmetic that may leave the int range (a centre plus a huge
// max_half_width) is done in this type.
typedef long long wide;

inline int min_int(int a, int b) { return a < b ? a : b; }
inline int max_int(int a, int b) { return a > b ? a : b; }
inline wide min_wide(wide a, wide b) { return a < b ? a : b; }
inline wide max_wide(wide a, wide b) { return a > b ? a : b; }

struct WindowBounds {
  int lo;
  int hi;
};

// Window of half-width w >= 1 centred at i in a series of n elements:
// lo = max(0, i - w + 1), hi = min(n - 1, i + w - 1). The comparisons
// i - w < -1 and n < i + w are rearranged so that nothing can overflow:
// i + 1 <= n and n - i >= 1 for every valid centre.
inline WindowBounds window_bounds(int i, int w, int n) {
  WindowBounds b;
  b.lo = (i + 1 < w) ? 0 : i - w + 1;
  b.hi = (n - i < w) ? n - 1 : i + w - 1;
  return b;
}

// (x[k+1] - x[k])^2, the square rounded to double.
inline double squared_difference(const double* x, int k) {
  const double d = x[k + 1] - x[k];
  return d * d;
}

// Energy of x[lo..hi], summed afresh in increasing index order.
inline double difference_energy(const double* x, int lo, int hi) {
  double energy = 0.0;
  for (int k = lo; k < hi; ++k) energy += squared_difference(x, k);
  return energy;
}

inline bool passes_threshold(double energy, double threshold) {
  return energy <= threshold;
}

// The straightforward search of one centre c of a series of n: half-widths
// 2, 3, ... up to the first failure, each window summed afresh.
inline int straightforward_half_width(const double* x, int n,
                                      double threshold, int max_half_width,
                                      int c) {
  int width = 1;
  for (int j = 2; j <= max_half_width; ++j) {
    const WindowBounds b = window_bounds(c, j, n);
    if (!passes_threshold(difference_energy(x, b.lo, b.hi), threshold)) break;
    width = j;
  }
  return width;
}

// vdar is written for GCC and clang (the compilers R builds packages with
// on every platform it supports): their vector extensions give the lanes
// below, and their target attribute the AVX2 versions.
#if !defined(__GNUC__)
#error "vdar needs GCC or clang (GNU vector extensions)"
#endif

// Run-time dispatch. The search and the window means have a second version
// of their vector loops for processors with AVX2 (x86), chosen by the
// router (path_router.cpp): four lanes to a vector instead of two, each
// lane the same IEEE double operations, so the bits do not depend on the
// choice. Everything else, and the portable versions, use the build's own
// flags. Defining VDAR_PORTABLE_ONLY at build time leaves the portable
// versions alone, which is how the tests reach them on a processor with
// AVX2 (tools/Makevars.portable).
#if (defined(__x86_64__) || defined(__i386__)) && !defined(VDAR_PORTABLE_ONLY)
#define VDAR_AVX2 1
typedef double Quad __attribute__((vector_size(32)));
inline bool processor_has_avx2() { return __builtin_cpu_supports("avx2"); }
#else
#define VDAR_AVX2 0
inline bool processor_has_avx2() { return false; }
#endif

// A third version of the window means, the direct search and the peak
// trimming, eight lanes to a vector, for processors with AVX-512 (the
// foundation and its double, word and vector length parts, which every
// processor with AVX-512 since 2017 has), again each lane the same IEEE
// double operations. Defining VDAR_NO_AVX512 at build time leaves the AVX2
// versions to such processors, which is how the tests reach those there
// (tools/forced/, and the lane widths the hooks of tests/reference/ name).
#if VDAR_AVX2 && !defined(VDAR_NO_AVX512)
#define VDAR_AVX512 1
#define VDAR_AVX512_TARGET "avx512f,avx512dq,avx512vl,avx512bw"
typedef double Octo __attribute__((vector_size(64)));
inline bool processor_has_avx512() {
  return __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512bw");
}
#else
#define VDAR_AVX512 0
inline bool processor_has_avx512() { return false; }
#endif

// The vector loops are written once, as templates over the lane type, and
// inlined whole into each version of the dispatch above, so that each is
// compiled with its own target's instructions.
#define VDAR_ALWAYS_INLINE __attribute__((always_inline))

// Full unrolling keeps the independent sums of a block in registers.
#if defined(__clang__)
#define VDAR_UNROLL _Pragma("unroll")
#else
#define VDAR_UNROLL _Pragma("GCC unroll 16")
#endif

// Two doubles added lane by lane: each lane is an IEEE double addition of
// its own, whether the compiler maps the pair to one SIMD register or to
// two scalar ones.
typedef double Pair __attribute__((vector_size(16)));

inline Pair pair_of(double value) {
  Pair pair = {value, value};
  return pair;
}

inline Pair load_pair(const double* from) {
  Pair pair;
  std::memcpy(&pair, from, sizeof pair);
  return pair;
}

// Counts the work done and calls the caller's interrupt check after about
// kWorkBetweenChecks units of it (one unit: an addition, a comparison or
// an element visited), about a millisecond on today's processors.
constexpr wide kWorkBetweenChecks = wide(1) << 22;

struct InterruptBudget {
  InterruptCheck check;
  wide remaining;
};

inline InterruptBudget make_interrupt_budget(InterruptCheck check) {
  InterruptBudget budget = {check, kWorkBetweenChecks};
  return budget;
}

inline void spend(InterruptBudget* budget, wide work) {
  budget->remaining -= work;
  if (budget->remaining < 0) {
    budget->remaining = kWorkBetweenChecks;
    if (budget->check != nullptr) budget->check();
  }
}

// The centres begin .. end - 1 searched one at a time by
// straightforward_half_width(), each counted as M^2 work: the centres
// that a search's lanes leave (clipped at the ends, or after its last
// whole vector).
inline void search_one_by_one(const double* x, int n, double threshold,
                              int max_half_width, int begin, int end, int* h,
                              InterruptBudget* budget) {
  const wide per_centre = wide(max_half_width) * max_half_width;
  for (int c = begin; c < end; ++c) {
    h[c] = straightforward_half_width(x, n, threshold, max_half_width, c);
    spend(budget, per_centre);
  }
}

}  // namespace vdar

#endif

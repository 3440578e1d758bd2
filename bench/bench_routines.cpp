// Routines the benchmark compiles, together with the package's core (every
// src/*.cpp except entry_points.cpp), into a library of its own:
//
//  * the two computations as the package's entry points run them, with the
//    interrupt check either R's or none at all, so that the poll's cost is
//    the only difference between two calls;
//  * the means of given windows, summed as vdar sums them, so that the
//    benchmark can show that the windows it counts additions over are the
//    ones vdpg averages;
//  * loops of plain double additions that measure the machine's rate,
//    and a copy into a fresh vector (the read, the write and the first
//    touch of a result).
//
// Never part of the package. Built with the package's flags (C++17, no
// contraction, R's optimisation level).
#define R_NO_REMAP
#include <R.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include <cstring>

#include "adaptive_windows.h"
#include "window_primitives.h"

namespace {

void check_interrupt() { R_CheckUserInterrupt(); }

vdar::InterruptCheck interrupt_check(SEXP poll) {
  return Rf_asLogical(poll) == TRUE ? check_interrupt : nullptr;
}

}  // namespace

// Same buffers, sizes and call as the package's vdpg for 2 <= max_half_width
// < INT_MAX - 1 (the benchmark passes nothing else).
extern "C" attribute_visible SEXP bench_vdpg(SEXP x, SEXP tolerance,
                                             SEXP max_half_width, SEXP poll) {
  const int n = LENGTH(x);
  const int max_width = Rf_asInteger(max_half_width);
  Rf_protect(Rf_allocVector(INTSXP, max_width + 2));
  Rf_protect(Rf_allocVector(INTSXP, max_width + 2));
  SEXP half_widths = Rf_protect(Rf_allocVector(INTSXP, n));
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, n));
  SEXP compensations = Rf_protect(Rf_allocVector(
      REALSXP, vdar::compensation_scratch_size(n, max_width)));
  vdar::smooth_series(REAL(x), n, Rf_asReal(tolerance), max_width,
                      INTEGER(half_widths), REAL(result), REAL(compensations),
                      interrupt_check(poll));
  Rf_unprotect(5);
  return result;
}

// The map of a plain vector taken as one column.
extern "C" attribute_visible SEXP bench_vdp2w(SEXP x, SEXP tolerance,
                                              SEXP max_half_width, SEXP poll) {
  const int n = LENGTH(x);
  const int max_width = Rf_asInteger(max_half_width);
  Rf_protect(Rf_allocVector(INTSXP, max_width + 2));
  Rf_protect(Rf_allocVector(INTSXP, max_width + 2));
  SEXP widths = Rf_protect(Rf_allocMatrix(INTSXP, n, 1));
  SEXP column_prefix = Rf_protect(Rf_allocVector(REALSXP, n));
  SEXP compensations = Rf_protect(Rf_allocVector(
      REALSXP, vdar::compensation_scratch_size(n, max_width)));
  vdar::column_half_widths(REAL(x), n, 1, Rf_asReal(tolerance), max_width,
                           INTEGER(widths), REAL(column_prefix),
                           REAL(compensations), interrupt_check(poll));
  Rf_unprotect(5);
  return widths;
}

// out[i] = (x[lo[i]] + ... + x[hi[i]]) / (hi[i] - lo[i] + 1), the sum taken
// from +0.0 in increasing index order and divided once, as vdpg's means
// are. lo and hi are 0-based with 0 <= lo[i] <= hi[i] < length(x); the
// caller checks that.
extern "C" attribute_visible SEXP bench_window_means(SEXP x, SEXP lo,
                                                     SEXP hi) {
  const R_xlen_t n = XLENGTH(lo);
  const double* values = REAL(x);
  const int* first = INTEGER(lo);
  const int* last = INTEGER(hi);
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, n));
  double* out = REAL(result);
  for (R_xlen_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int k = first[i]; k <= last[i]; ++k) sum += values[k];
    out[i] = sum / static_cast<double>(last[i] - first[i] + 1);
  }
  Rf_unprotect(1);
  return result;
}

// One in-order sum of x, `repeats` times over: every addition waits for
// the one before, so this runs at the latency of an addition.
extern "C" attribute_visible SEXP bench_one_chain(SEXP x, SEXP repeats) {
  const R_xlen_t n = XLENGTH(x);
  const double* values = REAL(x);
  const int times = Rf_asInteger(repeats);
  double sum = 0.0;
  for (int r = 0; r < times; ++r) {
    for (R_xlen_t i = 0; i < n; ++i) sum += values[i];
  }
  return Rf_ScalarReal(sum);
}

// Sixteen independent in-order sums (lane l adds the elements l, l + 16,
// l + 32, ... of x), `repeats` times over, in the core's own two-lane Pair:
// the rate at which the processor retires additions that do not wait for
// one another, with the instructions the package's flags allow (SSE2 on
// x86-64). length(x) must be a multiple of 16. Eight named accumulators,
// so that the compiler keeps them in registers.
extern "C" attribute_visible SEXP bench_sixteen_chains(SEXP x, SEXP repeats) {
  const R_xlen_t n = XLENGTH(x);
  const double* values = REAL(x);
  const int times = Rf_asInteger(repeats);
  vdar::Pair s0 = vdar::pair_of(0.0), s1 = s0, s2 = s0, s3 = s0, s4 = s0,
             s5 = s0, s6 = s0, s7 = s0;
  for (int r = 0; r < times; ++r) {
    for (R_xlen_t i = 0; i + 16 <= n; i += 16) {
      s0 += vdar::load_pair(values + i);
      s1 += vdar::load_pair(values + i + 2);
      s2 += vdar::load_pair(values + i + 4);
      s3 += vdar::load_pair(values + i + 6);
      s4 += vdar::load_pair(values + i + 8);
      s5 += vdar::load_pair(values + i + 10);
      s6 += vdar::load_pair(values + i + 12);
      s7 += vdar::load_pair(values + i + 14);
    }
  }
  const vdar::Pair sums[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  double lanes[16];
  std::memcpy(lanes, sums, sizeof lanes);
  double total = 0.0;
  for (int l = 0; l < 16; ++l) total += lanes[l];
  return Rf_ScalarReal(total);
}

namespace {

// Eight accumulators of the lane type V, in-order each: 8 * lanes(V)
// independent sums over x (length a multiple of 8 * lanes(V)).
template <typename V>
VDAR_ALWAYS_INLINE inline double eight_vector_sums(const double* values,
                                                   R_xlen_t n, int times) {
  constexpr int lanes = sizeof(V) / sizeof(double);
  V s[8];
  for (int a = 0; a < 8; ++a) {
    for (int l = 0; l < lanes; ++l) s[a][l] = 0.0;
  }
  for (int r = 0; r < times; ++r) {
    for (R_xlen_t i = 0; i + 8 * lanes <= n; i += 8 * lanes) {
      VDAR_UNROLL
      for (int a = 0; a < 8; ++a) {
        V v;
        std::memcpy(&v, values + i + a * lanes, sizeof v);
        s[a] += v;
      }
    }
  }
  double total = 0.0;
  for (int a = 0; a < 8; ++a) {
    for (int l = 0; l < lanes; ++l) total += s[a][l];
  }
  return total;
}

#if VDAR_AVX512
__attribute__((target(VDAR_AVX512_TARGET))) double widest_sums_avx512(
    const double* values, R_xlen_t n, int times) {
  return eight_vector_sums<vdar::Octo>(values, n, times);
}
#endif
#if VDAR_AVX2
__attribute__((target("avx2"))) double widest_sums_avx2(const double* values,
                                                         R_xlen_t n,
                                                         int times) {
  return eight_vector_sums<vdar::Quad>(values, n, times);
}
#endif

}  // namespace

// The same as bench_sixteen_chains in the widest lanes this processor has
// and the build allows (eight of AVX-512, four of AVX2, else two): the
// machine's vector rate of in-order additions that do not wait for one
// another. Returns c(sum, lanes). length(x) must be a multiple of 64.
extern "C" attribute_visible SEXP bench_widest_chains(SEXP x, SEXP repeats) {
  const R_xlen_t n = XLENGTH(x);
  const double* values = REAL(x);
  const int times = Rf_asInteger(repeats);
  double sum = 0.0;
  int lanes = 2;
#if VDAR_AVX512
  if (vdar::processor_has_avx512()) {
    sum = widest_sums_avx512(values, n, times);
    lanes = 8;
  } else
#endif
#if VDAR_AVX2
  if (vdar::processor_has_avx2()) {
    sum = widest_sums_avx2(values, n, times);
    lanes = 4;
  } else
#endif
  {
    sum = eight_vector_sums<vdar::Pair>(values, n, times);
  }
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, 2));
  REAL(result)[0] = sum;
  REAL(result)[1] = lanes;
  Rf_unprotect(1);
  return result;
}

// A fresh vector of n doubles holding a copy of x: the read of the series,
// the write of the result, and the result's allocation and first touch,
// which every call returning a new vector of n doubles pays.
extern "C" attribute_visible SEXP bench_read_write(SEXP x) {
  const R_xlen_t n = XLENGTH(x);
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, n));
  std::memcpy(REAL(result), REAL(x), static_cast<size_t>(n) * sizeof(double));
  Rf_unprotect(1);
  return result;
}

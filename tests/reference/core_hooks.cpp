// Hooks into the package's core for the tests, built by
// build-core-hooks.R from the package's own sources (src/) into a library
// of their own, vdar_core_hooks: never part of the package, and not
// oracles.
//
// The router's choice for a series, as the tests see it: router_paths(n,
// max_half_width) returns the paths that vdpg and vdp2w take for a series
// (a column) of n values at that max_half_width on this processor, as the
// named integer vector c(search, means, avx2, avx512, exact_prefix,
// compensated, long_window, clipped_chains, kept_chunks,
// compensated_bound) (search: 0 direct, 1 independent, 2 chains, 3 start
// chains; means: 0 narrow, 1 stencil, 2 groups,
// 3 short; long_window: the fewest terms of a fresh sum in the lanes, NA
// for none), so that a test can aim at both sides of each condition.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <climits>

#include "window_steps.h"

extern "C" SEXP router_paths(SEXP n, SEXP max_half_width) {
  const vdar::Paths paths =
      vdar::choose_paths(Rf_asInteger(n), Rf_asInteger(max_half_width));
  constexpr int kFields = 10;
  SEXP result = Rf_protect(Rf_allocVector(INTSXP, kFields));
  int* out = INTEGER(result);
  out[0] = static_cast<int>(paths.search);
  out[1] = static_cast<int>(paths.means);
  out[2] = paths.avx2;
  out[3] = paths.avx512;
  out[4] = paths.exact_prefix;
  out[5] = paths.compensated;
  // No lanes: a length no fresh sum reaches (INT_MAX), shown as NA.
  out[6] = paths.long_window == INT_MAX ? NA_INTEGER : paths.long_window;
  out[7] = paths.clipped_chains;
  out[8] = paths.kept_chunks;
  out[9] = paths.compensated_bound;
  SEXP names = Rf_protect(Rf_allocVector(STRSXP, kFields));
  const char* labels[kFields] = {"search", "means", "avx2", "avx512",
                                 "exact_prefix", "compensated", "long_window",
                                 "clipped_chains", "kept_chunks",
                                 "compensated_bound"};
  for (int k = 0; k < kFields; ++k) {
    SET_STRING_ELT(names, k, Rf_mkChar(labels[k]));
  }
  Rf_setAttrib(result, R_NamesSymbol, names);
  Rf_unprotect(2);
  return result;
}

// long_window_energies(x, lo, hi) for 0-based windows lo[i] .. hi[i] of x:
// the matrix of the energies that src/long_window_energy.cpp computes in
// AVX2's lanes and, in the second column, the same sums added one term at
// a time (difference_energy(), the definition written out), for the tests
// to compare bit for bit; NULL where the processor has no AVX2 (the core
// then adds one term at a time itself).
extern "C" SEXP long_window_energies(SEXP x, SEXP lo, SEXP hi) {
  if (!vdar::processor_has_avx2()) return R_NilValue;
  const int count = LENGTH(lo);
  SEXP result = Rf_protect(Rf_allocMatrix(REALSXP, count, 2));
  double* out = REAL(result);
  for (int i = 0; i < count; ++i) {
    const int first = INTEGER(lo)[i];
    const int last = INTEGER(hi)[i];
    out[i] = vdar::long_window_energy(REAL(x), first, last, true);
    out[count + i] = vdar::difference_energy(REAL(x), first, last);
  }
  Rf_unprotect(1);
  return result;
}

// kept_long_window_energies(x, lo, hi, threshold): as
// long_window_energies(), the first column summed with the chunks' totals
// kept between the windows, in their order, as one stretch over the whole
// of x keeps them for the threshold; NULL without AVX2.
extern "C" SEXP kept_long_window_energies(SEXP x, SEXP lo, SEXP hi,
                                          SEXP threshold) {
  if (!vdar::processor_has_avx2()) return R_NilValue;
  const int n = LENGTH(x);
  const int count = LENGTH(lo);
  SEXP buffer = Rf_protect(Rf_allocVector(REALSXP, vdar::chunk_totals_size(n)));
  vdar::ChunkTotals kept =
      vdar::chunk_totals_for(REAL(buffer), 0, n, Rf_asReal(threshold));
  SEXP result = Rf_protect(Rf_allocMatrix(REALSXP, count, 2));
  double* out = REAL(result);
  for (int i = 0; i < count; ++i) {
    const int first = INTEGER(lo)[i];
    const int last = INTEGER(hi)[i];
    out[i] = vdar::kept_long_window_energy(REAL(x), first, last, &kept);
    out[count + i] = vdar::difference_energy(REAL(x), first, last);
  }
  Rf_unprotect(2);
  return result;
}

namespace {

// The paths of a series of n values at max_half_width with the lanes
// named (0 the portable pairs, 1 AVX2's, 2 AVX-512's) in place of the
// processor's own; false where the processor lacks them.
bool paths_with_lanes(int n, int max_half_width, int lanes,
                      vdar::Paths* paths) {
  *paths = vdar::choose_paths(n, max_half_width);
  paths->avx2 = lanes >= 1;
  paths->avx512 = lanes >= 2;
  return !((paths->avx2 && !vdar::processor_has_avx2()) ||
           (paths->avx512 && !vdar::processor_has_avx512()));
}

}  // namespace

namespace {

// The half-widths of one of the short-window searches for every centre,
// before any trimming, at M = max_half_width from 2 up to `widest`, in the
// lanes named; NULL where the processor lacks them or M is out of range.
typedef void (*ShortSearch)(const double*, int, double, int, int, int,
                            const vdar::Paths&, int*, vdar::InterruptBudget*);
SEXP short_search_half_widths(ShortSearch search, int widest, SEXP x,
                              SEXP tolerance, SEXP max_half_width,
                              SEXP lanes) {
  const int n = LENGTH(x);
  const int m = Rf_asInteger(max_half_width);
  vdar::Paths paths;
  if (m < 2 || m > widest ||
      !paths_with_lanes(n, m, Rf_asInteger(lanes), &paths)) {
    return R_NilValue;
  }
  const double threshold =
      vdar::difference_energy(REAL(x), 0, n - 1) * Rf_asReal(tolerance);
  SEXP result = Rf_protect(Rf_allocVector(INTSXP, n));
  vdar::InterruptBudget budget = vdar::make_interrupt_budget(nullptr);
  search(REAL(x), n, threshold, m, 0, n, paths, INTEGER(result), &budget);
  Rf_unprotect(1);
  return result;
}

}  // namespace

// direct_half_widths(x, tolerance, max_half_width, lanes): the half-widths
// of src/direct_search.cpp for every centre (max_half_width 2 .. its
// widest), in the lanes named, before any trimming; NULL where the
// processor lacks them.
extern "C" SEXP direct_half_widths(SEXP x, SEXP tolerance,
                                   SEXP max_half_width, SEXP lanes) {
  return short_search_half_widths(vdar::search_directly,
                                  vdar::kDirectSearchWidest, x, tolerance,
                                  max_half_width, lanes);
}

// start_chain_half_widths(x, tolerance, max_half_width, lanes): the same
// from src/start_chain_search.cpp (max_half_width 2 .. its widest).
extern "C" SEXP start_chain_half_widths(SEXP x, SEXP tolerance,
                                        SEXP max_half_width, SEXP lanes) {
  return short_search_half_widths(vdar::search_start_chains,
                                  vdar::kStartChainsWidest, x, tolerance,
                                  max_half_width, lanes);
}

// narrow_window_means(x, h, lanes): the means of src/narrow_window_means.cpp
// (max_half_width 2) from the final half-widths h, in the lanes named;
// NULL where the processor lacks them.
extern "C" SEXP narrow_window_means(SEXP x, SEXP h, SEXP lanes) {
  const int n = LENGTH(x);
  vdar::Paths paths;
  if (!paths_with_lanes(n, 2, Rf_asInteger(lanes), &paths)) return R_NilValue;
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, n));
  vdar::InterruptBudget budget = vdar::make_interrupt_budget(nullptr);
  vdar::average_narrow_windows(REAL(x), n, INTEGER(h), REAL(result), 0, n,
                               paths, &budget);
  Rf_unprotect(1);
  return result;
}

// short_window_means(x, h, max_half_width, lanes): the means that
// src/short_window_means.cpp computes from the final half-widths h, in the
// lanes named (0 the portable pairs, 1 AVX2's, 2 AVX-512's), so that the
// tests reach every version on one processor; NULL where the processor
// lacks those lanes.
extern "C" SEXP short_window_means(SEXP x, SEXP h, SEXP max_half_width,
                                   SEXP lanes) {
  const int n = LENGTH(x);
  vdar::Paths paths;
  if (!paths_with_lanes(n, Rf_asInteger(max_half_width), Rf_asInteger(lanes),
                        &paths)) {
    return R_NilValue;
  }
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, n));
  vdar::InterruptBudget budget = vdar::make_interrupt_budget(nullptr);
  vdar::average_short_windows(REAL(x), n, Rf_asInteger(max_half_width),
                              INTEGER(h), REAL(result), 0, n, paths, &budget);
  Rf_unprotect(1);
  return result;
}

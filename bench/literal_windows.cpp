// The straightforward methods, kept as the reference that the package's
// faster ones must match bit for bit: every tested window is summed afresh,
// the smoother searches half-widths upwards, the map searches downwards from
// max_half_width. Built by bench/build-literal.R into its own shared library
// (never part of the package) with the two routines literal_vdpg and
// literal_vdp2w, which take the same arguments as vdpg and vdp2w. With
// VDAR_LITERAL_CORE_ONLY defined only the numeric core is compiled (for the
// fuzzer in fuzz/).
#ifndef VDAR_LITERAL_CORE_ONLY
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#endif

#include <cstddef>

#ifdef __FAST_MATH__
#error "vdar must not be compiled with -ffast-math: its results are defined bit for bit"
#endif

// Energies are sums of rounded squares; a fused multiply-add would skip the
// rounding of d * d and move energies across the threshold. configure adds
// -ffp-contract=off where the compiler takes it; these pragmas keep
// contraction off even when a user's flags turn it back on.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace literal {

struct WindowBounds {
  int lo;
  int hi;
};

WindowBounds window_bounds(int i, int w, int n) {
  // i - w < -1 and n < i + w, rearranged so that nothing can overflow:
  // i + 1 <= n and n - i >= 1 for every valid centre.
  WindowBounds b;
  b.lo = (i + 1 < w) ? 0 : i - w + 1;
  b.hi = (n - i < w) ? n - 1 : i + w - 1;
  return b;
}

double difference_energy(const double* x, int lo, int hi) {
  double energy = 0.0;
  for (int k = lo; k < hi; ++k) {
    const double d = x[k + 1] - x[k];
    const double square = d * d;
    energy += square;
  }
  return energy;
}

bool passes_threshold(double energy, double threshold) {
  return energy <= threshold;
}

double series_energy(const double* x, int n) {
  return n > 1 ? difference_energy(x, 0, n - 1) : 0.0;
}

// Step 1: half-widths 2, 3, ... are tested in increasing order and the
// search stops at the first failure; h[i] is the last half-width passed.
void grow_half_widths(const double* x, int n, double threshold,
                      int max_half_width, int* h) {
  if (max_half_width < 2) return;
  for (int i = 0; i < n; ++i) {
    for (int w = 2;; ++w) {
      const WindowBounds b = window_bounds(i, w, n);
      if (!passes_threshold(difference_energy(x, b.lo, b.hi), threshold)) {
        break;
      }
      h[i] = w;
      if (w == max_half_width) break;
    }
  }
}

// Step 2: lower the half-width of isolated peaks, in place and left to
// right. Two neighbouring indices cannot both be peaks of x, so updating in
// place gives the same result as updating from the values before the step.
void trim_peaks(const double* x, int n, int* h) {
  for (int c = 1; c + 1 < n; ++c) {
    const double x_max = x[c - 1] > x[c + 1] ? x[c - 1] : x[c + 1];
    const int h_max = h[c - 1] > h[c + 1] ? h[c - 1] : h[c + 1];
    if (x[c] > x_max && h[c] > h_max) h[c] = h[c] > 3 ? h[c] - 2 : 1;
  }
}

// Number of consecutive steps k < reach, moving away from centre in
// direction step (-1 or +1), over which the half-width grows strictly.
// runs[k] records the change at step k: h[i-k] - h[i-k-1] on the left
// (negative while growing), h[i+k+1] - h[i+k] on the right (positive while
// growing). Half-widths are >= 1, so every difference fits in an int.
int run_extent(const int* h, int centre, int reach, int step, int* runs) {
  int k = 0;
  for (; k < reach; ++k) {
    const int near = h[centre + step * k];
    const int far = h[centre + step * (k + 1)];
    runs[k] = step < 0 ? near - far : far - near;
    const bool grows = step < 0 ? runs[k] < 0 : runs[k] > 0;
    if (!grows) break;
  }
  return k;
}

static int min_int(int a, int b) { return a < b ? a : b; }
static int max_int(int a, int b) { return a > b ? a : b; }

// Step 3: widen each window along runs of growing half-widths, then take
// the mean: the window's elements summed from +0.0 in increasing index
// order, divided once by their count.
void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, int* left_runs, int* right_runs,
                        double* out) {
  for (int i = 0; i < n; ++i) {
    const int left_reach = min_int(i, max_half_width);
    const int left_run =
        left_reach > 0 ? run_extent(h, i, left_reach, -1, left_runs) : 0;
    const int left_width = max_int(h[i], min_int(left_run + 1, left_reach));

    const int right_reach = min_int(n - 1 - i, max_half_width);
    const int right_run =
        right_reach > 0 ? run_extent(h, i, right_reach, +1, right_runs) : 0;
    const int right_width = max_int(h[i], min_int(right_run + 1, right_reach));

    const int lo = window_bounds(i, left_width, n).lo;
    const int hi = window_bounds(i, right_width, n).hi;
    double sum = 0.0;
    for (int k = lo; k <= hi; ++k) sum += x[k];
    out[i] = sum / static_cast<double>(hi - lo + 1);
  }
}

void smooth_series(const double* x, int n, double tolerance,
                   int max_half_width, int* h, int* left_runs,
                   int* right_runs, double* out) {
  for (int i = 0; i < n; ++i) h[i] = 1;
  const double threshold = series_energy(x, n) * tolerance;
  if (n == 0) return;
  grow_half_widths(x, n, threshold, max_half_width, h);
  trim_peaks(x, n, h);
  extend_and_average(x, n, max_half_width, h, left_runs, right_runs, out);
}

void column_half_widths(const double* x, int nr, int nc, double tolerance,
                        int max_half_width, int* widths) {
  // One accumulator over all columns, top to bottom, column after column;
  // no difference is taken across a column boundary.
  double energy = 0.0;
  for (int c = 0; c < nc; ++c) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(c) * nr;
    for (int k = 0; k + 1 < nr; ++k) {
      const double d = x[offset + k + 1] - x[offset + k];
      const double square = d * d;
      energy += square;
      widths[offset + k] = 1;
    }
    if (nr >= 1) widths[offset + nr - 1] = 1;
  }
  const double threshold = energy * tolerance;
  if (max_half_width < 2) return;

  // The largest passing half-width, searched from the top.
  for (int i = 0; i < nr; ++i) {
    for (int c = 0; c < nc; ++c) {
      const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(c) * nr;
      for (int w = max_half_width; w >= 2; --w) {
        const WindowBounds b = window_bounds(i, w, nr);
        if (passes_threshold(difference_energy(x + offset, b.lo, b.hi),
                             threshold)) {
          widths[offset + i] = w;
          break;
        }
      }
    }
  }
}

}  // namespace literal

#ifndef VDAR_LITERAL_CORE_ONLY
extern "C" SEXP literal_vdpg(SEXP x, SEXP tolerance, SEXP max_half_width) {
  const int n = LENGTH(x);
  const int max_width = Rf_asInteger(max_half_width);
  const R_xlen_t buffer = max_width < 0 ? 0 : static_cast<R_xlen_t>(max_width) + 2;
  SEXP left_runs = Rf_protect(Rf_allocVector(INTSXP, buffer));
  SEXP right_runs = Rf_protect(Rf_allocVector(INTSXP, buffer));
  SEXP h = Rf_protect(Rf_allocVector(INTSXP, n));
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, n));
  literal::smooth_series(REAL(x), n, REAL(tolerance)[0], max_width, INTEGER(h),
                         INTEGER(left_runs), INTEGER(right_runs), REAL(result));
  Rf_unprotect(4);
  return result;
}

extern "C" SEXP literal_vdp2w(SEXP x, SEXP tolerance, SEXP max_half_width) {
  const int* dim = INTEGER(Rf_getAttrib(x, R_DimSymbol));
  SEXP widths = Rf_protect(Rf_allocMatrix(INTSXP, dim[0], dim[1]));
  literal::column_half_widths(REAL(x), dim[0], dim[1], REAL(tolerance)[0],
                              Rf_asInteger(max_half_width), INTEGER(widths));
  Rf_unprotect(1);
  return widths;
}
#endif

// The R routines of the reference library: literal_vdpg and literal_vdp2w
// take the same arguments as vdpg and vdp2w and return what they return.
// The callers (the tests, the benchmark, the R-level fuzzer) pass valid
// arguments: nothing is checked here.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "literal_windows.h"

extern "C" SEXP literal_vdpg(SEXP x, SEXP tolerance, SEXP max_half_width) {
  const int n = LENGTH(x);
  SEXP grown = Rf_protect(Rf_allocVector(INTSXP, n));
  SEXP h = Rf_protect(Rf_allocVector(INTSXP, n));
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, n));
  literal::smooth_series(REAL(x), n, REAL(tolerance)[0],
                         Rf_asInteger(max_half_width), INTEGER(grown),
                         INTEGER(h), REAL(result));
  Rf_unprotect(3);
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

// For wide windows, where the searches above take O(n M^2) additions:
// checks a map of one column `widths` (as vdp2w returns it) against the
// definition, with two fresh sums per element. Window energies never
// decrease with the half-width (a wider window's fresh sum adds the same
// terms in the same order after a start >= +0.0, then more, and rounding
// is monotone), so w is the largest passing half-width <= M, or 1, exactly
// when its window passes (or w = 1) and w = M or the window of w + 1
// fails. Returns the 1-based positions of the elements where that does
// not hold (integer(0) when the map is right). The threshold is the
// column's energy times tolerance, as the map's.
extern "C" SEXP literal_width_errors(SEXP x, SEXP tolerance,
                                     SEXP max_half_width, SEXP widths) {
  const int n = LENGTH(x);
  const double* values = REAL(x);
  const int* w = INTEGER(widths);
  const int m = Rf_asInteger(max_half_width);
  const double threshold =
      literal::difference_energy(values, 0, n - 1) * REAL(tolerance)[0];
  SEXP wrong = Rf_protect(Rf_allocVector(INTSXP, n));
  int count = 0;
  for (int i = 0; i < n; ++i) {
    bool right = w[i] >= 1 && w[i] <= (m > 1 ? m : 1);
    if (right && w[i] >= 2) {
      const literal::WindowBounds b = literal::window_bounds(i, w[i], n);
      right = literal::difference_energy(values, b.lo, b.hi) <= threshold;
    }
    if (right && w[i] < m) {
      const literal::WindowBounds b = literal::window_bounds(i, w[i] + 1, n);
      right = !(literal::difference_energy(values, b.lo, b.hi) <= threshold);
    }
    if (!right) INTEGER(wrong)[count++] = i + 1;
  }
  SEXP result = Rf_protect(Rf_lengthgets(wrong, count));
  Rf_unprotect(2);
  return result;
}

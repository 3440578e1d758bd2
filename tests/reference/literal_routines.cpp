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

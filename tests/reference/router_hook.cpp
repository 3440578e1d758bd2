// The router's choice for a series, as the tests see it: router_paths(n,
// max_half_width) returns the paths that vdpg and vdp2w take for a series
// (a column) of n values at that max_half_width on this processor, as the
// named integer vector c(search, means, avx2, exact_prefix, compensated)
// (search: 0 direct, 1 independent, 2 chains; means: 0 narrow, 1 stencil,
// 2 groups). Built by build-router-hook.R from the package's own
// src/path_router.cpp, with the package's headers: never part of the
// package, and not an oracle (it shows what the router decides, so that a
// test can aim at both sides of each condition).
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "window_steps.h"

extern "C" SEXP router_paths(SEXP n, SEXP max_half_width) {
  const vdar::Paths paths =
      vdar::choose_paths(Rf_asInteger(n), Rf_asInteger(max_half_width));
  SEXP result = Rf_protect(Rf_allocVector(INTSXP, 5));
  int* out = INTEGER(result);
  out[0] = static_cast<int>(paths.search);
  out[1] = static_cast<int>(paths.means);
  out[2] = paths.avx2;
  out[3] = paths.exact_prefix;
  out[4] = paths.compensated;
  SEXP names = Rf_protect(Rf_allocVector(STRSXP, 5));
  const char* labels[] = {"search", "means", "avx2", "exact_prefix",
                          "compensated"};
  for (int k = 0; k < 5; ++k) SET_STRING_ELT(names, k, Rf_mkChar(labels[k]));
  Rf_setAttrib(result, R_NamesSymbol, names);
  Rf_unprotect(2);
  return result;
}

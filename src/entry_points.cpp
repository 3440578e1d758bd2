// The two routines that R calls through .Call. They decode the arguments,
// take every buffer from R's allocator, run the numeric core and return.
//
// R finds them by their symbol names: the package registers no routines and
// the library exports nothing else (it is built with hidden visibility).
//
// No C++ object with a destructor is ever alive here, so an R error raised
// by an accessor or an allocation can unwind through these frames safely.
#define R_NO_REMAP
#include <R.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include "adaptive_windows.h"

namespace {

// max_half_width + 2 in 32-bit arithmetic with wrap-around, computed in
// unsigned arithmetic (no signed overflow). The two largest ints wrap to a
// negative length, which R's allocator refuses, as it refuses any
// max_half_width below -2 and NA_INTEGER.
R_xlen_t work_buffer_length(int max_half_width) {
  const unsigned int wrapped = static_cast<unsigned int>(max_half_width) + 2u;
  const int length = wrapped > static_cast<unsigned int>(INT_MAX)
                         ? -static_cast<int>(~wrapped) - 1
                         : static_cast<int>(wrapped);
  return static_cast<R_xlen_t>(length);
}

// The tolerance is its first element, and that element is all that is read:
// REAL() would expand a deferred vector (as.double(1:1e9), say) whole.
// REAL_ELT() does not check the type, so the check that REAL() makes is
// made here, with the host's own words.
double first_tolerance(SEXP tolerance) {
  if (TYPEOF(tolerance) != REALSXP) {
    Rf_error("REAL() can only be applied to a 'numeric', not a '%s'",
             Rf_type2char(TYPEOF(tolerance)));
  }
  if (XLENGTH(tolerance) < 1) Rf_error("'tolerance' must not be empty");
  return REAL_ELT(tolerance, 0);
}

// Where the core may stop for the user: R_CheckUserInterrupt() unwinds to
// the top level on an interrupt, through frames that hold nothing to free.
void check_interrupt() { R_CheckUserInterrupt(); }

}  // namespace

extern "C" attribute_visible SEXP vdpg(SEXP x, SEXP tolerance,
                                       SEXP max_half_width) {
  const double tol = first_tolerance(tolerance);
  const int n = LENGTH(x);
  const int max_width = Rf_asInteger(max_half_width);
  // Read only: REAL() asks an ALTREP vector for a writable payload, which
  // may expand or copy it and drop what it knows (sorted, free of NA).
  const double* values = REAL_RO(x);

  // The two run buffers of max_half_width + 2 ints are requested for the
  // errors their allocation raises (see work_buffer_length); the core
  // finds the runs without them.
  const R_xlen_t buffer_length = work_buffer_length(max_width);
  Rf_protect(Rf_allocVector(INTSXP, buffer_length));
  Rf_protect(Rf_allocVector(INTSXP, buffer_length));
  SEXP half_widths = Rf_protect(Rf_allocVector(INTSXP, n));
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, n));
  // The search's compensated prefixes, where wide windows take them.
  SEXP compensations = Rf_protect(Rf_allocVector(
      REALSXP, vdar::compensation_scratch_size(n, max_width)));

  vdar::smooth_series(values, n, tol, max_width, INTEGER(half_widths),
                      REAL(result), REAL(compensations), check_interrupt);
  Rf_unprotect(5);
  return result;
}

extern "C" attribute_visible SEXP vdp2w(SEXP x, SEXP tolerance,
                                        SEXP max_half_width) {
  const double tol = first_tolerance(tolerance);
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  if (Rf_length(dim) < 2) {
    Rf_error("'x' must have a 'dim' attribute with at least two extents");
  }
  const int* extents = INTEGER(dim);
  const int nr = extents[0];
  const int nc = extents[1];
  if (nr < 0 || nc < 0 ||
      Rf_xlength(x) < static_cast<R_xlen_t>(nr) * static_cast<R_xlen_t>(nc)) {
    Rf_error("'x' holds fewer elements than its first two extents require");
  }
  const int max_width = Rf_asInteger(max_half_width);
  const double* values = REAL_RO(x);

  // The same two buffers as vdpg's, for the same errors; the map uses
  // neither.
  const R_xlen_t buffer_length = work_buffer_length(max_width);
  Rf_protect(Rf_allocVector(INTSXP, buffer_length));
  Rf_protect(Rf_allocVector(INTSXP, buffer_length));
  SEXP widths = Rf_protect(Rf_allocMatrix(INTSXP, nr, nc));
  // Running energies of one column at a time, for the half-width search;
  // without columns there is nothing to search.
  SEXP column_scratch =
      Rf_protect(Rf_allocVector(REALSXP, nc > 0 ? nr : 0));
  // And their compensations, where wide windows take them.
  SEXP compensations = Rf_protect(Rf_allocVector(
      REALSXP, nc > 0 ? vdar::compensation_scratch_size(nr, max_width) : 0));

  vdar::column_half_widths(values, nr, nc, tol, max_width, INTEGER(widths),
                           REAL(column_scratch), REAL(compensations),
                           check_interrupt);
  Rf_unprotect(5);
  return widths;
}

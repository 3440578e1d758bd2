/* Test helper for the R-level fuzzer: a copy of x carrying a dim attribute
 * that need not match its length. R's own dim<- refuses such a dim, so it
 * is attached to the attribute list directly. Not part of the package. */
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

SEXP fuzz_force_dim(SEXP x, SEXP dim) {
  SEXP copy = Rf_protect(Rf_shallow_duplicate(x));
  SEXP attributes = Rf_protect(Rf_cons(dim, R_NilValue));
  SET_TAG(attributes, R_DimSymbol);
  SET_ATTRIB(copy, attributes);
  Rf_unprotect(2);
  return copy;
}

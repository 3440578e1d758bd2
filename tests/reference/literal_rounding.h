// How the reference must round: each operation on doubles once, in double
// precision, as vdar defines its results. Included first by
// literal_windows.cpp. The reference keeps these rules itself, rather than
// taking the package's, so that it builds from the tests alone (R CMD check
// runs them from a copy of tests/ with no src/ beside it).
#ifndef VDAR_LITERAL_ROUNDING_H
#define VDAR_LITERAL_ROUNDING_H

#include <cfloat>

// Optimisations that change values (reordered sums, products in place of
// the means' divisions, lost signs of zeros, NaN and infinity tests
// dropped), and intermediate results wider than double.
#if defined(__FAST_MATH__) || defined(__ASSOCIATIVE_MATH__) ||        \
    defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__) ||   \
    (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) ||        \
    (defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0 && FLT_EVAL_METHOD != 1)
#error "the reference methods must round every double operation once, in double precision"
#endif

// A product fused with the sum it feeds skips the rounding of the square.
// Makevars beside this file passes -ffp-contract=off; the pragmas hold
// even where a user's flags, which come after it, turn contraction on.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#elif defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

#endif

// Floating-point rules of every numeric file of vdar, the test oracle
// included: doubles evaluated in double precision, no value-changing
// optimisation, no contraction of a product and a sum into one rounding.
// Included first by each file that does arithmetic on the data.
#ifndef VDAR_FLOATING_POINT_H
#define VDAR_FLOATING_POINT_H

#include <cfloat>

// -ffast-math, and each part of it that changes results: reassociation
// (-fassociative-math) reorders the sums, reciprocal math
// (-freciprocal-math) turns the means' division into a product, ignoring
// signed zeros (-fno-signed-zeros) lets 0.0 + x return -0.0, and
// finite-only arithmetic (-ffinite-math-only) drops the NaN and infinity
// tests. The parts that change no value (-fno-trapping-math,
// -fno-math-errno) are harmless.
#ifdef __FAST_MATH__
#error "vdar must not be compiled with -ffast-math: its results are defined bit for bit"
#endif
#ifdef __ASSOCIATIVE_MATH__
#error "vdar must not be compiled with -fassociative-math: its sums are defined in a fixed order"
#endif
#ifdef __RECIPROCAL_MATH__
#error "vdar must not be compiled with -freciprocal-math: its means are divisions"
#endif
#ifdef __NO_SIGNED_ZEROS__
#error "vdar must not be compiled with -fno-signed-zeros: the signs of zeros are part of its results"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "vdar must not be compiled with -ffinite-math-only: NaN and infinities are part of its results"
#endif
// Every double operation must round to double, not to a wider format.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0 && FLT_EVAL_METHOD != 1
#error "vdar needs double arithmetic evaluated in double precision (FLT_EVAL_METHOD 0 or 1)"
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

#endif

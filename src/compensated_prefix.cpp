// The test of compensated sums: a window test that the prefix filter
// (prefix_filter.cpp) leaves open, decided from the block's prefix and its
// compensation (block_prefixes.cpp) where an error bound that grows with
// the window alone proves the fresh sum's outcome. Notation: that of
// half_width_search.cpp.
#include "search_prefixes.h"

#include <cmath>

namespace vdar {

// For a test that the margin of prefix_filter.cpp leaves open, where the
// prefix has its compensation (see block_prefixes.cpp). That margin grows
// with B A, the length and size of the whole prefix; this test's grows
// with the window alone, as the fresh sum's own rounding does, so that it settles all but
// the tests whose threshold lies within the fresh sum's rounding of the
// window's exact energy.
//
// Let s_i = prefix[i], c_i its compensation (compensation_at() of
// block_prefixes.cpp), e_i the rounding error of
// the addition that gave s_i (e_i = 0 for i = 0), and P_i the exact sum
// of the first i terms: P_i = s_i + E_i with E_i = e_1 + ... + e_i exactly
// (each add_compensated() of block_prefixes.cpp is exact). |e_i| <= u s_i <= u A (the error of a
// rounded result is at most u times the result). c_i is the recursive sum
// of the e's, so |c_i - E_i| <= gamma_{i-1} (|e_1| + ... + |e_i|) <=
// 1.01 B^2 u^2 A, with B = longest_prefix >= i (B u < 2^-22).
//
// For a window lo .. hi of m = hi - lo terms with a = lo - origin,
// b = hi - origin, its exact energy is S = P_b - P_a, and the test computes
// d1 = fl(s_b - s_a), d2 = fl(c_b - c_a), d = fl(d1 + d2). As
// |E_b - E_a| <= B u A, |c_b - c_a| <= 1.01 B u A and |d2| <= 1.02 B u A;
// d1 <= (1 + u)(S + B u A) and |d| <= 1.01 S + 2.1 B u A. The three
// roundings and the two compensations' errors add up to
//   |d - S| <= u d1 + u |d2| + u |d| + 2.02 B^2 u^2 A
//           <= 2.02 u S + slack,   slack = 5 B^2 u^2 A (B >= 2).
// The fresh sum F of the window's m terms from +0.0 (m - 1 roundings)
// errs by at most gamma_{m-1} S <= g S, g = (m - 1)(1 + 2^-21) u.
//
// Decision, with K = m + floor(m / 1024) + 16, margin = fl(K u T) >=
// (1 - u) K u T, and refine_slack = fl(fl(8 B B) 2^-106 A), at least
// slack after its two roundings and after the rounding of the sums below
// (8/5 of it; A >= 2^-900 keeps it normal):
//  * d <= fl(fl(T - margin) - refine_slack). The two subtractions err by
//    at most 2.01 u T, so d + slack <= T (1 - (K - 2.02) u), and
//    F <= (1 + g)(d + slack) / (1 - 2.02 u)
//      <= T (1 + g + 2.04 u)(1 - (K - 2.02) u) <= T,
//    as g + 2.04 u <= (m + 1.04) u + 2^-21 m u <= (K - 2.02) u: F passes.
//  * d > fl(fl(T + margin) + refine_slack) >= T (1 + (K - 2.1) u) + slack.
//    Then S >= (d - slack) / (1 + 2.02 u) and
//    F >= (1 - g) S > T (1 - g)(1 - 2.02 u)(1 + (K - 2.1) u) > T,
//    as (K - 4.12) u exceeds g by more than 2^-21 m u, which bounds the
//    products of two of these small terms (m u < 2^-22): F fails.
// It applies where 2^-900 <= A <= 2^1000 and 2^-900 <= T <= 2^1000: no
// bound above can then underflow or overflow,
// and F is finite. Elsewhere the fresh sums decide.

// Outcome of the test of compensated sums (see above): 1 the window
// passes, 0 it fails, -1 open.
int compensated_outcome(const double* x, const double* prefix,
                        const double* checkpoints, int origin,
                        double threshold, double refine_slack,
                        WindowBounds w) {
  const int a = w.lo - origin;
  const int b = w.hi - origin;
  const double d1 = prefix[b] - prefix[a];
  const double d2 = compensation_at(x, prefix, checkpoints, origin, b) -
                    compensation_at(x, prefix, checkpoints, origin, a);
  const double d = d1 + d2;
  // K 2^-53 is exact: an integer below 2^32 times a power of two.
  const int terms = w.hi - w.lo;
  const double margin =
      (static_cast<double>(terms) + (terms >> 10) + 16.0) * 0x1p-53 *
      threshold;
  if (d <= (threshold - margin) - refine_slack) return 1;
  if (d > (threshold + margin) + refine_slack) return 0;
  return -1;
}

// The block bound: the same argument with the compensations' difference
// replaced by a bound of it for the whole block, so that the prefix alone
// settles nearly every test at once and the compensation is read for the
// few that stay open, instead of for every test that the margin of
// prefix_filter.cpp leaves open (a margin of B A against one of about the
// longest window's T). Let L be `longest_window`, at least the m of every
// window of the block's centres, K_L = L + floor(L / 1024) + 16 >= K, and
// lowest, highest the extremes of the block's checkpoints (`span`), the
// c_i at multiples of kCompensationStride (16; c_0 = 0 among them). A c_i
// between checkpoints is the checkpoint before it plus at most 15 e_k,
// each |e_k| <= u A, with as many roundings of at most u |c| <= 1.02 B u^2
// A: it lies within 15.01 u A of that checkpoint, so
// |c_b - c_a| <= highest - lowest + 30.02 u A for every a, b.
//
// With y = s_b - s_a exactly (>= 0) and d1 = fl(y), S = y + E_b - E_a and
// |E_b - E_a| <= |c_b - c_a| + 2.02 B^2 u^2 A <= R, R = highest - lowest +
// 30.02 u A + 2.02 B^2 u^2 A. As |d1 - y| <= u y and y <= S + R,
//   |d1 - S| <= u S + (1 + u) R.
// spread = fl(fl(fl(fl(highest - lowest) + 2^-48 A) (1 + 2^-20)) +
// refine_slack), with 2^-48 A = 32 u A exact (A >= 2^-900), is at least
// (1 - u)((1 + 2^-21)(highest - lowest + 32 u A) - 2^-1075 + refine_slack)
// (a subnormal result errs by 2^-1075 at most, which the refine_slack's
// 7.99 B^2 u^2 A >= 2^-890 covers), and so at least (1 + u) R / (1 - u).
// The bound applies where spread <= 2^-20 T; elsewhere it decides nothing.
// With margin_L = fl(K_L u T):
//  * d1 <= fl(fl(T - margin_L) - spread). Both results lie in (T / 2, T],
//    so the two subtractions err by at most 2.01 u T as above, and
//    d1 + spread <= T (1 - (K_L - 2.02) u). From the bound on |d1 - S|,
//    (1 - u) S <= d1 + (1 + u) R <= d1 + spread, so
//    F <= (1 + g) S <= T (1 + g + 1.02 u)(1 - (K_L - 2.02) u) <= T, as
//    g + 2.04 u <= (K - 2.02) u <= (K_L - 2.02) u: F passes.
//  * d1 > fl(fl(T + margin_L) + spread). fl(T + margin_L) >=
//    T (1 + (K_L - 1.01) u), and the second rounding takes at most
//    u (1.01 T + spread), so d1 > T (1 + (K_L - 2.02) u) + (1 - u) spread.
//    Then (1 + u) S >= d1 - (1 + u) R >= d1 - (1 - u) spread and
//    F >= (1 - g) S > T (1 - g)(1 - u)(1 + (K - 2.02) u) > T, as above:
//    F fails.
// Both hold for every window of the block, whatever its m <= L.
PrefixFilter compensated_block_filter(double threshold, double scale,
                                      int longest_window, double refine_slack,
                                      CompensationSpan span) {
  const PrefixFilter off = {-HUGE_VAL, HUGE_VAL};
  if (!(refine_slack >= 0.0)) return off;
  static_assert(kCompensationStride <= 16,
                "the checkpoints' slack covers 15 additions between them");
  const double spread =
      ((span.highest - span.lowest) + 0x1p-48 * scale) * (1.0 + 0x1p-20) +
      refine_slack;
  if (!(spread <= 0x1p-20 * threshold)) return off;
  // K_L 2^-53 is exact: an integer below 2^32 times a power of two.
  const double margin =
      (static_cast<double>(longest_window) + (longest_window >> 10) + 16.0) *
      0x1p-53 * threshold;
  PrefixFilter filter = {(threshold - margin) - spread,
                         (threshold + margin) + spread};
  return filter;
}

// Each filter's passes and failures are proved, so those of either are.
PrefixFilter either_filter(PrefixFilter a, PrefixFilter b) {
  PrefixFilter filter = {
      a.pass_at_most > b.pass_at_most ? a.pass_at_most : b.pass_at_most,
      a.fail_above < b.fail_above ? a.fail_above : b.fail_above};
  return filter;
}

// Where the test of compensated sums applies to the block (see above).
double compensated_slack(double scale, int longest_prefix, double threshold) {
  const bool in_range = scale >= 0x1p-900 && scale <= 0x1p1000 &&
                        threshold >= 0x1p-900 && threshold <= 0x1p1000;
  if (!in_range) return -1.0;
  return 8.0 * longest_prefix * longest_prefix * 0x1p-106 * scale;
}

}  // namespace vdar

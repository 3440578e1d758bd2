// The prefix filter: a window test of the filtered search
// (half_width_search.cpp, whose notation this is) decided from the block's
// prefix (block_prefixes.cpp) without summing the window afresh, only
// where an error bound proves the fresh sum's outcome.
#include "search_prefixes.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vdar {

// The filter. For a window lo .. hi of a block's centre, with `origin` the
// index that the block's prefix starts from, the estimate of its fresh sum F
// is d = prefix[hi - origin] - prefix[lo - origin] (rounded), and
//   d <= pass_at_most  proves F <= T (the window passes),
//   d >  fail_above    proves F >  T (the window fails);
// anything in between is left open. Let A (`scale`) be the prefix's last
// entry: every entry is <= A, as terms are >= 0 and rounding is monotone.
// The filter takes one of three forms, by A.
//
// Margin, for DBL_MIN <= A < infinity. Let B be the longest prefix
// (`longest_prefix`, entries), g = gamma_B = B u / (1 - B u), and S the
// exact sum of the prefix's terms; |A - S| <= g S, so S <= A / (1 - g).
// Recursive summation of m nonnegative terms errs by at most gamma_m times
// their exact sum (an addition whose result is subnormal is exact, so this
// holds over the whole range), so prefix[hi - origin], prefix[lo - origin]
// (at most B - 1 terms) and F (at most 2M - 2 <= B - 1 terms) each err by
// at most g S <= g A / (1 - g) = B u A / (1 - 2 B u); the subtraction
// rounds once more, by at most u A. So
//   |d - F| <= (1 + 3B / (1 - 2Bu)) u A < (4B + 1) u A
// (2Bu < 2^-21 as B < 2^31), F <= (1 + g) S < 2A and d <= A.
//
// Decision. margin = fl((8B + 16) u A). Its rounding errs by at most
// max(u (8B + 16) u A, 2^-1075) <= u A, as (8B + 16) u < 1 and A >= 2^-1022:
// margin >= (8B + 15) u A; and margin < A / 4, as (8B + 16) u < 2^-18.
//  * d <= pass_at_most = fl(T - margin). If T > 4A then F < 2A < T. Else
//    |T - margin| <= 4A, so fl(T - margin) <= T - margin + 4uA, and
//    F <= d + (4B + 1) u A <= T - (8B + 15 - 4 - 4B - 1) u A <= T.
//  * d > fail_above = fl(T + margin) >= T. Then T < d <= A, so
//    fl(T + margin) >= T + margin - u (T + margin) >= T + margin - 2uA, and
//    F >= d - (4B + 1) u A > T + (8B + 15 - 2 - 4B - 1) u A >= T.
//    (Where T + margin rounds to infinity the filter fails nothing.)
//  * Near the largest double, F may overflow to infinity, outside the
//    bounds above. Then the exact sum of its terms is at least about
//    DBL_MAX / (1 + g), so A >= DBL_MAX (1 - 2g), d >= DBL_MAX (1 - 4g) and
//    d + margin - 4uA > DBL_MAX (as margin >= 8 B u A): d <= pass_at_most only where T = infinity,
//    and F = infinity passes that T as well. A failure stays proved.
// So the margin needs no upper limit on A; below 2^-1022 its rounding
// would no longer be relative, and there the next form serves.
//
// Exact: pass_at_most = fail_above = T, for a prefix whose entries are the
// exact sums of its terms, where d = F and the comparison with T is the
// window's own test. Let q = 2^p be the weight of the last bit of A's
// significand, so that A < 2^53 q. If every term is an integer multiple of
// q, every entry is exact: were step i the first to round, its exact
// result prefix[i] + t would be a multiple of q not representable, hence
// above 2^53 q, and so would be every later entry, A among them. Then
// every partial sum of F and the difference d are multiples of q in
// 0 .. A, all representable, so F and d both equal the exact sum of the
// window's terms. This holds at once where A < 2^-1022 (q = 2^-1074, of
// which every double is a multiple; A = 0 among them); elsewhere the terms
// are checked once per block, the first time the margin leaves a test
// open (prefix_turned_exact()): integer and evenly quantised data (counts,
// ticks, a constant step) meet ties with T far more often than random
// doubles do, and are settled this way at no further cost; a random
// double's term fails the check at the first term or so.
//
// Off, for an overflowed prefix (A = infinity): the fresh sums decide
// everything.

PrefixFilter exact_filter(double threshold) {
  PrefixFilter filter = {threshold, threshold};
  return filter;
}

PrefixFilter make_prefix_filter(double scale, int longest_prefix,
                                double threshold, bool exact_prefix) {
  const PrefixFilter off = {-HUGE_VAL, HUGE_VAL};
  if (scale == 0.0) return exact_filter(threshold);
  if (!(scale < HUGE_VAL)) return off;
  if (scale < DBL_MIN) return exact_prefix ? exact_filter(threshold) : off;
  // (8B + 16) * 2^-53 is exact: an integer below 2^35 times a power of
  // two; the product with scale rounds once.
  const double margin = (8.0 * longest_prefix + 16.0) * 0x1p-53 * scale;
  PrefixFilter filter = {threshold - margin, threshold + margin};
  return filter;
}

namespace {

std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The exponent of the last bit of a finite double's significand: value
// is an integer multiple of 2 to that power.
int last_bit_exponent(double value) {
  const int biased = static_cast<int>((bits_of(value) >> 52) & 0x7ff);
  return biased == 0 ? -1074 : biased - 1075;
}

// Whether a finite value >= +0.0 is an integer multiple of 2^p: the low
// p - last_bit_exponent(value) bits of its significand are zero.
bool is_multiple_of_power_of_two(double value, int p) {
  const std::uint64_t bits = bits_of(value);
  const std::uint64_t hidden = ((bits >> 52) & 0x7ff) != 0 ? 1 : 0;
  const std::uint64_t significand =
      (bits & ((std::uint64_t(1) << 52) - 1)) | (hidden << 52);
  if (significand == 0) return true;
  const int low_bits = p - last_bit_exponent(value);
  if (low_bits <= 0) return true;
  if (low_bits > 52) return false;  // a nonzero significand is below 2^53
  return (significand & ((std::uint64_t(1) << low_bits) - 1)) == 0;
}

}  // namespace

// Whether every term of the prefix over the indices [begin, end), whose
// last entry is scale (finite, > 0), is a multiple of the weight of
// scale's last bit: then the prefix is exact (see above).
bool prefix_is_exact(const double* x, int begin, int end, double scale,
                     InterruptBudget* budget) {
  const int p = last_bit_exponent(scale);
  int k = begin;
  while (k + 1 < end &&
         is_multiple_of_power_of_two(squared_difference(x, k), p)) {
    ++k;
  }
  spend(budget, k - begin + 1);
  return k + 1 >= end;
}

}  // namespace vdar

// Step 1 of the smoother, and the whole of the column map: the largest
// passing half-width of every index.
#include "window_steps.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

// Defining VDAR_PORTABLE_ONLY at build time selects the plain C++ step of
// (c) below on any processor (and no AVX2 loops, see VDAR_AVX2), which is
// how the tests reach it where SSE2 is present (tools/Makevars.portable).
#if defined(__SSE2__) && !defined(VDAR_PORTABLE_ONLY)
#include <emmintrin.h>
#endif

namespace vdar {

// The straightforward search tests, for every centre c, the half-widths
// j = 2, 3, ... in turn, summing the window max(0, c-j+1) .. min(n-1, c+j-1)
// afresh each time, and keeps the last j before the first failure. The
// search below finds the same h[c] with far fewer window tests. Every test
// it makes is decided either by a prefix-sum filter, only where an error
// bound proves the outcome of the fresh sum, or by the fresh sum itself.
//
// Notation: T is `threshold`, M is `max_half_width`, t_k the rounded square
// (x[k+1] - x[k])^2, F(c, j) the fresh in-order sum over the window of
// half-width j around c, u = 2^-53.
//
// Facts the search rests on, valid whenever T is not NaN (then no t_k is
// NaN: each is a term of the total energy, which would be NaN):
//
// (a) Nested windows. If window W' lies inside window W, F(W') <= F(W):
//     both sums are in increasing index order, every term is >= +0.0, the
//     sum over W reaches the start of W' with a value >= +0.0 and adds the
//     same terms after it, then more; rounding to nearest is monotone.
// (b) Monotone in j. The window of half-width j around c lies inside the
//     one of half-width j + 1, so by (a) the passing half-widths of c are
//     2 .. h[c]: testing any single j tells whether h[c] >= j.
// (c) Neighbours differ by at most one. The window of half-width j - 1
//     around c + 1 (lo = max(0, c-j+3), hi = min(n-1, c+j-1)) lies inside
//     the one of half-width j around c, and symmetrically the window of
//     half-width j - 1 around c lies inside the one of half-width j around
//     c + 1. By (a), h[c+1] >= h[c] - 1 and h[c+1] <= h[c] + 1 (the bounds
//     1 <= h <= M apply as well). So given h[c-1], h[c] is one of
//     lower = max(1, h[c-1] - 1), lower + 1, lower + 2 (at most
//     min(M, h[c-1] + 1)): at most two tests, of half-widths lower + 1 and
//     lower + 2, the second one only when the first passes.
// (d) Once a window covers 0 .. n-1 every larger half-width gives the same
//     window, so h can reach M, even beyond n, without testing more.

namespace {

// The series is cut into blocks of centres. Each block gets a prefix of its
// own, over its centres and the M - 1 indices on either side, so that every
// window of its centres lies inside that prefix. Blocks hold at least
// kShortestBlock centres and at least kBlockPerHalfWidth * M, so that the
// 2M - 2 indices a prefix repeats from its neighbours cost little; with
// compensations, kCompensatedBlockPerHalfWidth * M, so that a stretch's
// prefixes and compensations stay nearer the cache and touch fewer new
// pages (vdp2w at n = 1e7 on noise, 64 M against 16 M: 1.5x at M = 16384,
// 1.2x at 262144; 16 M against 4 M: see the router's table).
constexpr int kShortestBlock = 4096;
constexpr int kBlockPerHalfWidth = 64;
constexpr int kCompensatedBlockPerHalfWidth = 4;

// The centres of a block are split into kChains chains of consecutive
// centres searched side by side: each step of (c) waits on the result of
// the step before it, and independent chains keep the processor busy
// meanwhile (four chains, measured against eight from M = 5 to 63, were
// never faster). The prefixes of kChains blocks are built side by side for
// the same reason. Chains shorter than kShortestChain are not worth their
// own starting search.
constexpr int kChains = 8;
constexpr int kShortestChain = 32;

// Unrolls a loop over the kChains chains completely, so that each one's
// state stays in registers.
static_assert(kChains == 8, "VDAR_UNROLL_CHAINS names the chain count");
#if defined(__clang__)
#define VDAR_UNROLL_CHAINS _Pragma("unroll 8")
#else
#define VDAR_UNROLL_CHAINS _Pragma("GCC unroll 8")
#endif

// The filter settles nearly every test: its rare failures should not cost
// the common case a branch it may mispredict.
#define VDAR_UNLIKELY(condition) __builtin_expect(static_cast<long>(condition), 0)

// The blocks: see BlockLayout in window_steps.h.
// With count >= 2, base >= 4 M, so a slot (at most base + 2M - 1 doubles)
// is shorter than 3/2 base, and n >= count * base doubles hold
// n / slot_size > 2 count / 3 >= 1 slots: a stretch takes at most that
// many blocks (with blocks of 64 M, as many as count - 1 up to kChains).
static_assert(kBlockPerHalfWidth >= 4 && kCompensatedBlockPerHalfWidth >= 4,
              "a slot must fit in n doubles");
BlockLayout make_block_layout(int n, int max_half_width, bool compensated) {
  const int per_half_width =
      compensated ? kCompensatedBlockPerHalfWidth : kBlockPerHalfWidth;
  const wide shortest = max_wide(
      kShortestBlock, static_cast<wide>(per_half_width) * max_half_width);
  BlockLayout layout;
  layout.count = static_cast<int>(max_wide(1, n / shortest));
  layout.base = n / layout.count;
  layout.longer = n % layout.count;
  if (layout.count == 1) {
    layout.blocks_per_stretch = 1;
    layout.slot_size = n;
  } else {
    layout.slot_size = layout.base + 2 * max_half_width - 1;
    layout.blocks_per_stretch = min_int(min_int(kChains, layout.count - 1),
                                        n / layout.slot_size);
  }
  return layout;
}

int block_start(const BlockLayout& layout, int k) {
  return k * layout.base + min_int(k, layout.longer);
}

// The indices [begin, end) that block k's prefix covers.
struct PrefixRange {
  int begin;
  int end;
};

PrefixRange prefix_range(const BlockLayout& layout, int k, int n,
                         int max_half_width) {
  PrefixRange range;
  range.begin = static_cast<int>(
      max_wide(0, static_cast<wide>(block_start(layout, k)) - max_half_width + 1));
  range.end = static_cast<int>(min_wide(
      n, static_cast<wide>(block_start(layout, k + 1)) + max_half_width - 1));
  return range;
}

// A prefix over [begin, end) holds prefix[0] = +0.0 and
// prefix[i + 1] = prefix[i] + t_{begin + i} for 0 <= i < end - begin - 1:
// the running sum of the squared differences from begin, each addition
// rounded. kChains prefixes are independent chains of additions and run
// side by side up to the shortest one's end; each finishes alone.
//
// Where the router asks for it (Paths::compensated), each prefix has a
// compensation beside it, in a buffer laid out as the prefixes' own:
// compensation[0] = +0.0 and compensation[i + 1] = compensation[i] +
// e_{i + 1}, where e_{i + 1} = prefix[i] + t - prefix[i + 1], the rounding
// error of the prefix's addition, is found exactly by add_compensated(). The
// prefix itself is the same chain of additions as without it.
struct RunningSum {
  double sum;
  double compensation;
};

// Knuth's TwoSum: sum = fl(a + b) and error = a + b - sum exactly, for any
// finite a, b whose sum does not overflow (subnormal results included:
// additions with subnormal results are exact).
inline VDAR_ALWAYS_INLINE void add_compensated(RunningSum& running,
                                               double term) {
  const double a = running.sum;
  const double sum = a + term;
  const double term_part = sum - a;
  const double sum_part = sum - term_part;
  const double error = (a - sum_part) + (term - term_part);
  running.sum = sum;
  running.compensation += error;
}

template <bool kCompensated>
inline VDAR_ALWAYS_INLINE void add_term(RunningSum& running, double term,
                                        double* prefix_entry,
                                        double* compensation_entry) {
  if (kCompensated) {
    add_compensated(running, term);
    *compensation_entry = running.compensation;
  } else {
    running.sum += term;
  }
  *prefix_entry = running.sum;
}

template <bool kCompensated>
void build_prefix(const double* x, PrefixRange range, double* prefix,
                  double* compensation, InterruptBudget* budget) {
  RunningSum running = {0.0, 0.0};
  prefix[0] = 0.0;
  if (kCompensated) compensation[0] = 0.0;
  for (int k = range.begin; k + 1 < range.end; ++k) {
    const int i = k - range.begin + 1;
    add_term<kCompensated>(running, squared_difference(x, k), prefix + i,
                           kCompensated ? compensation + i : nullptr);
  }
  spend(budget, range.end - range.begin);
}

template <bool kCompensated>
void build_prefixes(const double* x, const PrefixRange* ranges, int blocks,
                    double* buffer, double* compensations, int slot_size,
                    InterruptBudget* budget) {
  if (blocks != kChains) {
    for (int l = 0; l < blocks; ++l) {
      const wide slot = static_cast<wide>(l) * slot_size;
      build_prefix<kCompensated>(x, ranges[l], buffer + slot,
                                 kCompensated ? compensations + slot : nullptr,
                                 budget);
    }
    return;
  }
  int shortest = ranges[0].end - ranges[0].begin;
  RunningSum running[kChains];
  for (int l = 0; l < kChains; ++l) {
    shortest = min_int(shortest, ranges[l].end - ranges[l].begin);
    running[l].sum = 0.0;
    running[l].compensation = 0.0;
    buffer[static_cast<wide>(l) * slot_size] = 0.0;
    if (kCompensated) compensations[static_cast<wide>(l) * slot_size] = 0.0;
  }
  // Two squared differences of a lane at a time, in one Pair: the same
  // subtractions and products, then added to the lane's chain in order.
  int i = 0;
  for (; i + 2 < shortest; i += 2) {
    VDAR_UNROLL_CHAINS
    for (int l = 0; l < kChains; ++l) {
      const double* at = x + ranges[l].begin + i;
      const Pair difference = load_pair(at + 1) - load_pair(at);
      const Pair squares = difference * difference;
      const wide entry = static_cast<wide>(l) * slot_size + i + 1;
      double* compensation = kCompensated ? compensations + entry : nullptr;
      add_term<kCompensated>(running[l], squares[0], buffer + entry,
                             compensation);
      add_term<kCompensated>(running[l], squares[1], buffer + entry + 1,
                             kCompensated ? compensation + 1 : nullptr);
    }
    spend(budget, 2 * kChains);
  }
  for (; i + 1 < shortest; ++i) {
    VDAR_UNROLL_CHAINS
    for (int l = 0; l < kChains; ++l) {
      const wide entry = static_cast<wide>(l) * slot_size + i + 1;
      add_term<kCompensated>(running[l],
                             squared_difference(x, ranges[l].begin + i),
                             buffer + entry,
                             kCompensated ? compensations + entry : nullptr);
    }
    spend(budget, kChains);
  }
  for (int l = 0; l < kChains; ++l) {
    const wide slot = static_cast<wide>(l) * slot_size;
    for (int j = shortest - 1; ranges[l].begin + j + 1 < ranges[l].end; ++j) {
      add_term<kCompensated>(running[l],
                             squared_difference(x, ranges[l].begin + j),
                             buffer + slot + j + 1,
                             kCompensated ? compensations + slot + j + 1
                                          : nullptr);
    }
    spend(budget, ranges[l].end - ranges[l].begin - shortest + 1);
  }
}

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
struct PrefixFilter {
  double pass_at_most;
  double fail_above;
};

// Compensated, for a test the margin leaves open where the prefix has its
// compensation (see build_prefix). The margin above grows with B A, the
// length and size of the whole prefix; this test's grows with the window
// alone, as the fresh sum's own rounding does, so that it settles all but
// the tests whose threshold lies within the fresh sum's rounding of the
// window's exact energy.
//
// Let s_i = prefix[i], c_i = compensation[i], e_i the rounding error of
// the addition that gave s_i (e_i = 0 for i = 0), and P_i the exact sum
// of the first i terms: P_i = s_i + E_i with E_i = e_1 + ... + e_i exactly
// (each add_compensated() is exact). |e_i| <= u s_i <= u A (the error of a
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

// Whether every term of the prefix over the indices [begin, end), whose
// last entry is scale (finite, > 0), is a multiple of the weight of
// scale's last bit: then the prefix is exact (see the filter).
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

// Everything the search of one block needs.
struct Search {
  const double* x;
  int n;
  double threshold;
  int max_half_width;
  SearchPath unclipped_path;
  int* h;
  const double* prefix;  // the block's prefix over [origin, prefix_end)
  int origin;
  int prefix_end;
  PrefixFilter filter;
  bool may_turn_exact;  // a margin filter whose prefix is not yet checked
  // The block's compensation over the same indices as its prefix, or null
  // where the test of compensated sums does not apply (see the filter).
  const double* compensation;
  int longest_prefix;
  double refine_slack;
  bool avx2;
  int long_window;  // fresh sums of this many terms and more in lanes
  InterruptBudget* budget;
};

// Called where the margin leaves a test open. The first time in a block
// it checks whether the block's prefix is exact; if it is, the filter
// becomes exact, decides every test from then on, and true is returned.
bool prefix_turned_exact(Search& s) {
  if (!s.may_turn_exact) return false;
  s.may_turn_exact = false;
  const double scale = s.prefix[s.prefix_end - s.origin - 1];
  if (!prefix_is_exact(s.x, s.origin, s.prefix_end, scale, s.budget)) {
    return false;
  }
  s.filter = exact_filter(s.threshold);
  return true;
}

// Outcome of the test of compensated sums (see the filter): 1 the window
// passes, 0 it fails, -1 open.
int compensated_outcome(const Search& s, WindowBounds w) {
  const int a = w.lo - s.origin;
  const int b = w.hi - s.origin;
  const double d1 = s.prefix[b] - s.prefix[a];
  const double d2 = s.compensation[b] - s.compensation[a];
  const double d = d1 + d2;
  // K 2^-53 is exact: an integer below 2^32 times a power of two.
  const int terms = w.hi - w.lo;
  const double margin =
      (static_cast<double>(terms) + (terms >> 10) + 16.0) * 0x1p-53 *
      s.threshold;
  if (d <= (s.threshold - margin) - s.refine_slack) return 1;
  if (d > (s.threshold + margin) + s.refine_slack) return 0;
  return -1;
}

// Where the test of compensated sums applies to the block (see the filter).
double compensated_slack(double scale, int longest_prefix, double threshold) {
  const bool in_range = scale >= 0x1p-900 && scale <= 0x1p1000 &&
                        threshold >= 0x1p-900 && threshold <= 0x1p1000;
  if (!in_range) return -1.0;
  return 8.0 * longest_prefix * longest_prefix * 0x1p-106 * scale;
}

// The fresh test of the window of half-width j around c.
bool fresh_pass(Search& s, int c, int j) {
  const WindowBounds w = window_bounds(c, j, s.n);
  if (w.hi - w.lo >= s.long_window) {
    spend(s.budget, w.hi - w.lo + 1);
    return passes_threshold(long_window_energy(s.x, w.lo, w.hi, s.avx2),
                            s.threshold);
  }
  spend(s.budget, w.hi - w.lo + 1);
  return passes_threshold(difference_energy(s.x, w.lo, w.hi), s.threshold);
}

// The test of the window of half-width j around c, by the filter where it
// is certain, by the fresh sum otherwise.
bool window_passes(Search& s, int c, int j) {
  const WindowBounds w = window_bounds(c, j, s.n);
  const double d = s.prefix[w.hi - s.origin] - s.prefix[w.lo - s.origin];
  if (d <= s.filter.pass_at_most) return true;
  if (d > s.filter.fail_above) return false;
  if (VDAR_UNLIKELY(prefix_turned_exact(s))) return d <= s.threshold;
  if (s.compensation != nullptr) {
    const int outcome = compensated_outcome(s, w);
    if (outcome >= 0) return outcome == 1;
  }
  return fresh_pass(s, c, j);
}

// h[c] without a neighbour: by (b) a bisection over the half-widths, and
// by (d) none above the first whose window covers the whole series.
int bisect_half_width(Search& s, int c) {
  const wide covering = max_wide(static_cast<wide>(c) + 1, s.n - c);
  const int widest = static_cast<int>(min_wide(s.max_half_width, covering));
  if (window_passes(s, c, widest)) return s.max_half_width;
  int passing = 1;       // h[c] >= passing
  int failing = widest;  // h[c] < failing
  while (failing - passing > 1) {
    const int middle = passing + (failing - passing) / 2;
    if (window_passes(s, c, middle)) {
      passing = middle;
    } else {
      failing = middle;
    }
  }
  return passing;
}

// h[c] from left = h[c - 1] by (c), each test through `passes`. The widest
// candidate, min(M, left + 1), is computed in wide: left may be INT_MAX.
template <bool (*passes)(Search&, int, int)>
int next_half_width(Search& s, int c, int left) {
  const int lower = left > 1 ? left - 1 : 1;
  const wide upper = min_wide(s.max_half_width, static_cast<wide>(left) + 1);
  int width = lower;
  while (width < upper && passes(s, c, width + 1)) ++width;
  return width;
}

// Centres first .. last, in order, each from its left neighbour (centre 0
// from the bisection), windows clipped where they reach an end.
void search_in_order(Search& s, int first, int last) {
  if (first > last) return;
  int c = first;
  int left;
  if (c == 0) {
    left = bisect_half_width(s, 0);
    s.h[c++] = left;
  } else {
    left = s.h[c - 1];
  }
  for (; c <= last; ++c) {
    left = next_half_width<window_passes>(s, c, left);
    s.h[c] = left;
    spend(s.budget, 4);
  }
}

// The step of (c) for a centre c whose windows of every half-width up to M
// are unclipped. By (c), h[c] is left - 1, left or left + 1 (at most M),
// settled by two tests: half-width left (window c - o1 .. c + o1, o1 =
// left - 1) and half-width left + 1 (o2 = left). Where left = M the second
// is no candidate; o2 then stays at M - 1 = o1, so that nothing is read
// beyond the window of half-width M, and the result is capped at M. The
// estimate of a window c - o .. c + o is p[o] - p[-o], p the prefix at c.
// For left = 1 the first window is the centre alone, estimate 0.
//
// Each test passes (d <= pass_at_most), fails (d > fail_above) or stays
// open; NaN neither passes nor fails. As d2 >= d1 (prefixes never
// decrease, rounding is monotone), a pass of the second test implies a
// pass of the first and a failure of the first a failure of the second;
// where left = M, d2 = d1. So the passes form one of the patterns none,
// first, both, the outcome is left - 1 plus their number (capped at M),
// and it is settled exactly when each test passes or fails. Where it is
// not, the fresh sums decide.
// Where a test stays open: once the block's prefix turns exact the filter
// settles the step; otherwise each test goes the way of window_passes(),
// to the compensated sums and then to the fresh ones.
int settle_open_step(Search& s, int c, int left);

#if defined(__SSE2__) && !defined(VDAR_PORTABLE_ONLY)
inline int unclipped_step(Search& s, int c, int left) {
  const double* p = s.prefix + (c - s.origin);
  const int o1 = left - 1;
  const int o2 = min_int(left, s.max_half_width - 1);
  const __m128d upper = _mm_loadh_pd(_mm_load_sd(p + o1), p + o2);
  const __m128d lower = _mm_loadh_pd(_mm_load_sd(p - o1), p - o2);
  const __m128d d = _mm_sub_pd(upper, lower);  // (d1, d2)
  const int passes = _mm_movemask_pd(_mm_cmple_pd(d, _mm_set1_pd(s.filter.pass_at_most)));
  const int fails = _mm_movemask_pd(_mm_cmpgt_pd(d, _mm_set1_pd(s.filter.fail_above)));
  if (VDAR_UNLIKELY((passes | fails) != 3)) {
    return settle_open_step(s, c, left);
  }
  // passes is 0, 1 or 3: (passes + 1) >> 1 counts them.
  return min_int(o1 + ((passes + 1) >> 1), s.max_half_width);
}
#else
inline int unclipped_step(Search& s, int c, int left) {
  const double* p = s.prefix + (c - s.origin);
  const int o1 = left - 1;
  const int o2 = min_int(left, s.max_half_width - 1);
  const double d1 = p[o1] - p[-o1];
  const double d2 = p[o2] - p[-o2];
  const int pass1 = static_cast<int>(d1 <= s.filter.pass_at_most);
  const int pass2 = static_cast<int>(d2 <= s.filter.pass_at_most);
  const int fail1 = static_cast<int>(d1 > s.filter.fail_above);
  const int fail2 = static_cast<int>(d2 > s.filter.fail_above);
  if (VDAR_UNLIKELY(((pass1 | fail1) & (pass2 | fail2)) == 0)) {
    return settle_open_step(s, c, left);
  }
  return min_int(o1 + pass1 + pass2, s.max_half_width);
}
#endif

__attribute__((noinline)) int settle_open_step(Search& s, int c, int left) {
  if (prefix_turned_exact(s)) return unclipped_step(s, c, left);
  return next_half_width<window_passes>(s, c, left);
}

// For small M with AVX2, each unclipped centre is decided on its own, by
// testing every half-width j = 2 .. M with the filter: the estimate of the
// window of half-width j around c is prefix[c + j - 1 - origin] -
// prefix[c - j + 1 - origin], and for consecutive centres these are
// consecutive entries, so the tests of kIndependentVectors four-lane
// vectors of consecutive centres (sixteen centres) are made side by side.
// That costs M - 1 tests per centre against the two of the step of (c),
// but the centres no longer wait on each other (the router's table gives
// where it pays). In two-lane vectors it buys nothing, so the portable
// build has no such search.
//
// Exactness. A test that passes (d <= pass_at_most) or fails (d >
// fail_above) is proved, and NaN does neither. Where every one of the
// M - 1 tests of a centre is proved, the proved passes are exactly the
// passing half-widths, which by (b) are 2 .. h[c]: h[c] = 1 + their
// number. A centre with any test left open (fewer than M - 1 tests proved)
// is searched alone by the bisection, whose tests are exact and which
// needs no neighbour. The reads stay inside the block's prefix: a centre
// c in first .. last reads the entries of indices c - M + 1 .. c + M - 1,
// which the prefix covers, as it covers every window of its centres.
#if VDAR_AVX2
constexpr int kIndependentVectors = 4;
// Centres between two looks at whether any of them was left open.
constexpr int kIndependentChunk = 256;

typedef long long QuadMask __attribute__((vector_size(32)));
typedef int QuadInt __attribute__((vector_size(16)));

// Centres first .. last, all unclipped, each on its own, in steps of
// kIndependentVectors vectors of consecutive centres. Per lane, `passes`
// and `fails` count the proved outcomes of one centre's tests as the
// vector comparisons give them, -1 for true, 0 for false (NaN compares
// false both ways); a centre with passes + fails != -(M - 1) has an open
// test and gets h = 0, which no search returns, until the bisection
// replaces it (the bisection may turn the filter exact: each chunk reads
// the filter afresh). The centres after the last whole step are bisected.
__attribute__((target("avx2"))) void search_independent(Search& s, int first,
                                                        int last) {
  typedef Quad Lanes;
  typedef QuadMask Mask;
  typedef QuadInt Int;
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  constexpr int kVectors = kIndependentVectors;
  constexpr int kCentresPerStep = kVectors * kWidth;
  // The prefix entry of index k is s.prefix[k - s.origin]; offsets are
  // taken from the prefix's start, never below it.
  const Mask all_proved = Mask{} + (1 - s.max_half_width);
  const Mask one = Mask{} + 1;
  int c = first;
  while (last - c + 1 >= kCentresPerStep) {
    const Lanes pass_at_most = Lanes{} + s.filter.pass_at_most;
    const Lanes fail_above = Lanes{} + s.filter.fail_above;
    const int chunk_end = static_cast<int>(min_wide(
        static_cast<wide>(last) + 1 - (last - c + 1) % kCentresPerStep,
        static_cast<wide>(c) + kIndependentChunk));
    const int chunk_first = c;
    Mask any_open = Mask{};
    for (; c < chunk_end; c += kCentresPerStep) {
      Mask passes[kVectors];
      Mask fails[kVectors];
      VDAR_UNROLL
      for (int q = 0; q < kVectors; ++q) {
        passes[q] = Mask{};
        fails[q] = Mask{};
      }
      for (int o = 1; o < s.max_half_width; ++o) {
        VDAR_UNROLL
        for (int q = 0; q < kVectors; ++q) {
          Lanes upper;
          Lanes lower;
          const int centre = c - s.origin + kWidth * q;
          std::memcpy(&upper, s.prefix + (centre + o), sizeof upper);
          std::memcpy(&lower, s.prefix + (centre - o), sizeof lower);
          const Lanes d = upper - lower;
          passes[q] += (d <= pass_at_most);
          fails[q] += (d > fail_above);
        }
      }
      VDAR_UNROLL
      for (int q = 0; q < kVectors; ++q) {
        const Mask open = (passes[q] + fails[q]) != all_proved;
        any_open |= open;
        const Int width =
            __builtin_convertvector((one - passes[q]) & ~open, Int);
        std::memcpy(s.h + c + kWidth * q, &width, sizeof width);
      }
    }
    spend(s.budget,
          static_cast<wide>(c - chunk_first) * 3 * (s.max_half_width - 1));
    bool open = false;
    for (int l = 0; l < kWidth; ++l) open = open || any_open[l] != 0;
    if (VDAR_UNLIKELY(open)) {
      for (int k = chunk_first; k < c; ++k) {
        if (s.h[k] == 0) s.h[k] = bisect_half_width(s, k);
      }
    }
  }
  for (; c <= last; ++c) s.h[c] = bisect_half_width(s, c);
}
#endif

// Centres first .. last, all unclipped, in up to kChains chains side by
// side, each started by the bisection.
void search_in_chains(Search& s, int first, int last) {
  const int count = last - first + 1;
  const int chains = count >= kChains * kShortestChain ? kChains : 1;
  const int chain_length = count / chains;
  int tail = first;  // the centres after the chains
  if (chains == kChains) {
    int centre[kChains];
    int width[kChains];
    for (int l = 0; l < kChains; ++l) {
      centre[l] = first + l * chain_length;
      width[l] = bisect_half_width(s, centre[l]);
      s.h[centre[l]] = width[l];
    }
    for (int step = 1; step < chain_length; ++step) {
      VDAR_UNROLL_CHAINS
      for (int l = 0; l < kChains; ++l) {
        width[l] = unclipped_step(s, centre[l] + step, width[l]);
        s.h[centre[l] + step] = width[l];
      }
      spend(s.budget, 4 * kChains);
    }
    tail = first + kChains * chain_length;
  } else {
    s.h[first] = bisect_half_width(s, first);
    tail = first + 1;
  }
  for (int c = tail; c <= last; ++c) {
    s.h[c] = unclipped_step(s, c, s.h[c - 1]);
    spend(s.budget, 4);
  }
}

// Centres first .. last, all unclipped, by the router's choice.
void search_unclipped(Search& s, int first, int last) {
  if (first > last) return;
  switch (s.unclipped_path) {
#if VDAR_AVX2
    case SearchPath::kIndependent:
      search_independent(s, first, last);
      return;
#endif
    default:
      search_in_chains(s, first, last);
      return;
  }
}

}  // namespace

SearchPlan plan_search(int n, double threshold, int max_half_width,
                       InterruptBudget* budget) {
  SearchPlan plan;
  plan.n = n;
  plan.max_half_width = max_half_width;
  plan.threshold = threshold;
  plan.stretches = 0;
  plan.paths = choose_paths(n, max_half_width);
  plan.direct = plan.paths.search == SearchPath::kDirect;
  plan.layout = BlockLayout{1, n, 0, 1, n};
  plan.longest_prefix = 0;
  // Every energy is >= +0.0: with T < 0 or NaN no window passes.
  if (max_half_width < 2 || !(threshold >= 0.0) || n < 1) return plan;
  if (plan.direct) {
    plan.stretches = static_cast<int>(
        (static_cast<wide>(n) + kDirectStretch - 1) / kDirectStretch);
    return plan;
  }
  plan.layout =
      make_block_layout(n, max_half_width, plan.paths.compensated);
  for (int k = 0; k < plan.layout.count; ++k) {
    const PrefixRange range = prefix_range(plan.layout, k, n, max_half_width);
    plan.longest_prefix = max_int(plan.longest_prefix, range.end - range.begin);
  }
  spend(budget, plan.layout.count);
  plan.stretches = (plan.layout.count + plan.layout.blocks_per_stretch - 1) /
                   plan.layout.blocks_per_stretch;
  return plan;
}

int stretch_end(const SearchPlan& plan, int k) {
  if (plan.direct) {
    return static_cast<int>(
        min_wide(plan.n, (static_cast<wide>(k) + 1) * kDirectStretch));
  }
  const wide blocks_end =
      (static_cast<wide>(k) + 1) * plan.layout.blocks_per_stretch;
  return block_start(plan.layout,
                     static_cast<int>(min_wide(plan.layout.count, blocks_end)));
}

int compensation_scratch_size(int n, int max_half_width) {
  const Paths paths = choose_paths(n, max_half_width);
  if (!paths.compensated || n < 1 || max_half_width < 2) return 0;
  const BlockLayout layout = make_block_layout(n, max_half_width, true);
  return layout.blocks_per_stretch * layout.slot_size;
}

int search_scratch_size(const SearchPlan& plan) {
  if (plan.direct || plan.stretches == 0) return 0;
  return plan.layout.blocks_per_stretch * plan.layout.slot_size;
}

// Stretch k: for the direct search its centres, else its blocks, with
// their prefixes in the slots at the buffer's end (so that its start is
// free for results written while the search goes on), and their
// compensations, where the router asks for them and the caller gives a
// buffer, in the same slots at the start of compensation_scratch.
void search_stretch(const double* x, const SearchPlan& plan, int k, int* h,
                    double* scratch, double* compensation_scratch,
                    InterruptBudget* budget) {
  const int n = plan.n;
  const int max_half_width = plan.max_half_width;
  if (plan.direct) {
    search_directly(x, n, plan.threshold, max_half_width,
                    k == 0 ? 0 : stretch_end(plan, k - 1),
                    stretch_end(plan, k), plan.paths.avx2, h, budget);
    return;
  }
  const BlockLayout& layout = plan.layout;
  double* slots = scratch + (n - search_scratch_size(plan));
  Search s;
  s.x = x;
  s.n = n;
  s.threshold = plan.threshold;
  s.max_half_width = max_half_width;
  s.unclipped_path = plan.paths.search;
  s.h = h;
  s.budget = budget;
  // Centres c < M - 1 and c > n - M have clipped windows; the others not.
  const wide unclipped_first = static_cast<wide>(max_half_width) - 1;
  const wide unclipped_last = static_cast<wide>(n) - max_half_width;

  const int first_block = k * layout.blocks_per_stretch;
  const int blocks =
      min_int(layout.blocks_per_stretch, layout.count - first_block);
  PrefixRange ranges[kChains];
  for (int l = 0; l < blocks; ++l) {
    ranges[l] = prefix_range(layout, first_block + l, n, max_half_width);
  }
  const bool compensated =
      plan.paths.compensated && compensation_scratch != nullptr;
  if (compensated) {
    build_prefixes<true>(x, ranges, blocks, slots, compensation_scratch,
                         layout.slot_size, budget);
  } else {
    build_prefixes<false>(x, ranges, blocks, slots, nullptr,
                          layout.slot_size, budget);
  }
  s.longest_prefix = plan.longest_prefix;
  s.avx2 = plan.paths.avx2;
  s.long_window = plan.paths.long_window;
  for (int l = 0; l < blocks; ++l) {
    const int first = block_start(layout, first_block + l);
    const int last = block_start(layout, first_block + l + 1) - 1;
    s.prefix = slots + static_cast<wide>(l) * layout.slot_size;
    s.origin = ranges[l].begin;
    s.prefix_end = ranges[l].end;
    const double scale = s.prefix[ranges[l].end - ranges[l].begin - 1];
    s.filter = make_prefix_filter(scale, plan.longest_prefix, plan.threshold,
                                  plan.paths.exact_prefix);
    s.may_turn_exact = plan.paths.exact_prefix && scale >= DBL_MIN &&
                       scale < HUGE_VAL;
    s.refine_slack =
        compensated_slack(scale, plan.longest_prefix, plan.threshold);
    s.compensation =
        compensated && s.refine_slack >= 0.0
            ? compensation_scratch + static_cast<wide>(l) * layout.slot_size
            : nullptr;
    // In order: clipped on the left, unclipped, clipped on the right.
    const int middle_first = static_cast<int>(max_wide(first, unclipped_first));
    const int middle_last = static_cast<int>(min_wide(last, unclipped_last));
    if (middle_first > middle_last) {
      search_in_order(s, first, last);
    } else {
      search_in_order(s, first, middle_first - 1);
      search_unclipped(s, middle_first, middle_last);
      search_in_order(s, middle_last + 1, last);
    }
  }
}

void grow_half_widths(const double* x, int n, double threshold,
                      int max_half_width, int* h, double* scratch,
                      double* compensation_scratch, InterruptBudget* budget) {
  const SearchPlan plan = plan_search(n, threshold, max_half_width, budget);
  for (int k = 0; k < plan.stretches; ++k) {
    search_stretch(x, plan, k, h, scratch, compensation_scratch, budget);
  }
}

}  // namespace vdar

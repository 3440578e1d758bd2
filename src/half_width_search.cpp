// Step 1 of the smoother, and the whole of the column map: the largest
// passing half-width of every index, each window test decided from the
// block prefixes of search_prefixes.h where an error bound allows, by the
// fresh sum otherwise.
#include "search_prefixes.h"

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

// The filter settles nearly every test: its rare failures should not cost
// the common case a branch it may mispredict.
#define VDAR_UNLIKELY(condition) __builtin_expect(static_cast<long>(condition), 0)

// Chains (kChains of them, search_prefixes.h) shorter than kShortestChain
// are not worth their own starting search.
constexpr int kShortestChain = 32;

// Everything the search of one block needs.
struct Search {
  const double* x;
  int n;
  double threshold;
  int max_half_width;
  SearchPath unclipped_path;
  bool clipped_chains;  // the clipped centres in chains, by ClippedStep
  int* h;
  const double* prefix;  // the block's prefix over [origin, prefix_end)
  int origin;
  int prefix_end;
  PrefixFilter filter;
  bool may_turn_exact;  // a margin filter whose prefix is not yet checked
  // The checkpoints of the block's compensation over the same indices as
  // its prefix (block_prefixes.cpp), or null where the test of compensated
  // sums does not apply (see compensated_prefix.cpp).
  const double* compensation;
  int longest_prefix;
  double refine_slack;
  bool avx2;
  int long_window;  // fresh sums of this many terms and more in lanes
  ChunkTotals kept;  // their chunks' totals, where the router keeps them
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

// The fresh test of the window of half-width j around c.
bool fresh_pass(Search& s, int c, int j) {
  const WindowBounds w = window_bounds(c, j, s.n);
  if (w.hi - w.lo >= s.long_window) {
    spend(s.budget, w.hi - w.lo + 1);
    const double energy =
        s.kept.totals != nullptr
            ? kept_long_window_energy(s.x, w.lo, w.hi, &s.kept)
            : long_window_energy(s.x, w.lo, w.hi, s.avx2);
    return passes_threshold(energy, s.threshold);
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
    const int outcome = compensated_outcome(s.x, s.prefix, s.compensation,
                                            s.origin, s.threshold,
                                            s.refine_slack, w);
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

// The step of (c) for any centre, its windows clipped where they reach an
// end: the two tests of unclipped_step(), of half-widths left and
// min(left + 1, M), on the windows that window_bounds() gives. The
// argument is the same: the second window contains the first (they are
// equal where left = M), so d2 >= d1, the passes form one of the patterns
// none, first, both, and the outcome is left - 1 plus their number,
// capped at M. For left = 1 the first window is the centre alone, d1 = 0.
// Where a test stays open, settle_open_clipped_step() decides the step.
// The block's constants are held here apart from the Search, into whose
// fields the stores to h could otherwise write, as far as the compiler
// knows, so that every step would read them again.
//
// In the prefix's own indices (that of index k is k - origin), centre c is
// r = c - origin and the window of half-width o + 1 spans max(r - o, first)
// .. min(r + o, last), first = -origin and last = n - 1 - origin: the
// clipping at 0 binds only where origin = 0 (elsewhere r - o >= 0 for
// every window of the block's centres), that at n - 1 only where the
// prefix ends there. Offsets are added in wide: r + o may pass INT_MAX.
struct ClippedStep {
  Search* s;
  const double* prefix;
  int origin;
  wide first;
  wide last;
  int max_half_width;
  PrefixFilter filter;
  explicit ClippedStep(Search& search)
      : s(&search),
        prefix(search.prefix),
        origin(search.origin),
        first(-static_cast<wide>(search.origin)),
        last(static_cast<wide>(search.n) - 1 - search.origin),
        max_half_width(search.max_half_width),
        filter(search.filter) {}
  VDAR_ALWAYS_INLINE inline int operator()(int c, int left);
};

int settle_open_clipped_step(Search& s, int c, int left);

VDAR_ALWAYS_INLINE inline int ClippedStep::operator()(int c, int left) {
  const wide r = c - origin;
  const wide o1 = left - 1;
  const wide o2 = min_int(left, max_half_width - 1);
  const double d1 = prefix[min_wide(r + o1, last)] - prefix[max_wide(r - o1, first)];
  const double d2 = prefix[min_wide(r + o2, last)] - prefix[max_wide(r - o2, first)];
  const int pass1 = static_cast<int>(d1 <= filter.pass_at_most);
  const int pass2 = static_cast<int>(d2 <= filter.pass_at_most);
  const int fail1 = static_cast<int>(d1 > filter.fail_above);
  const int fail2 = static_cast<int>(d2 > filter.fail_above);
  if (VDAR_UNLIKELY(((pass1 | fail1) & (pass2 | fail2)) == 0)) {
    const int width = settle_open_clipped_step(*s, c, left);
    filter = s->filter;  // it may have turned exact
    return width;
  }
  return min_int(left - 1 + pass1 + pass2, max_half_width);
}

__attribute__((noinline)) int settle_open_clipped_step(Search& s, int c,
                                                       int left) {
  if (prefix_turned_exact(s)) return ClippedStep(s)(c, left);
  return next_half_width<window_passes>(s, c, left);
}

// unclipped_step() in the form that search_in_chains() takes.
struct UnclippedStep {
  Search* s;
  explicit UnclippedStep(Search& search) : s(&search) {}
  int operator()(int c, int left) { return unclipped_step(*s, c, left); }
};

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

// Centres first .. last in up to kChains chains side by side, each started
// by the bisection, each step by a Step: UnclippedStep where every window
// of the centres is unclipped, ClippedStep for any centres.
template <typename Step>
void search_in_chains(Search& s, int first, int last) {
  const int count = last - first + 1;
  const int chains = count >= kChains * kShortestChain ? kChains : 1;
  const int chain_length = count / chains;
  int centre[kChains];
  int width[kChains];
  for (int l = 0; l < chains; ++l) {
    centre[l] = first + l * chain_length;
    width[l] = bisect_half_width(s, centre[l]);
    s.h[centre[l]] = width[l];
  }
  // After the bisections, which may have turned the filter exact.
  Step step(s);
  int tail = first + 1;  // the centres after the chains
  if (chains == kChains) {
    for (int k = 1; k < chain_length; ++k) {
      VDAR_UNROLL_CHAINS
      for (int l = 0; l < kChains; ++l) {
        width[l] = step(centre[l] + k, width[l]);
        s.h[centre[l] + k] = width[l];
      }
      spend(s.budget, 4 * kChains);
    }
    tail = first + kChains * chain_length;
  }
  for (int c = tail; c <= last; ++c) {
    s.h[c] = step(c, s.h[c - 1]);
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
      search_in_chains<UnclippedStep>(s, first, last);
      return;
  }
}

// Centres first .. last whose windows are clipped at an end, by the
// router's choice: in chains, or in order from the left neighbour.
void search_clipped(Search& s, int first, int last) {
  if (first > last) return;
  if (s.clipped_chains) {
    search_in_chains<ClippedStep>(s, first, last);
  } else {
    search_in_order(s, first, last);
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
  plan.direct = plan.paths.search == SearchPath::kDirect ||
                plan.paths.search == SearchPath::kStartChains;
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
  const int slots = layout.blocks_per_stretch * layout.slot_size;
  const int checkpoints = static_cast<int>(
      layout.blocks_per_stretch * compensation_slot_size(layout.slot_size));
  return checkpoints + (paths.kept_chunks ? chunk_totals_size(slots) : 0);
}

int search_scratch_size(const SearchPlan& plan) {
  if (plan.direct || plan.stretches == 0) return 0;
  return plan.layout.blocks_per_stretch * plan.layout.slot_size;
}

// Stretch k: for the direct search its centres, else its blocks, with
// their prefixes in the slots at the buffer's end (so that its start is
// free for results written while the search goes on), and their
// compensations' checkpoints, where the router asks for them and the
// caller gives a buffer, in slots of compensation_slot_size(slot_size) at
// the start of compensation_scratch.
void search_stretch(const double* x, const SearchPlan& plan, int k, int* h,
                    double* scratch, double* compensation_scratch,
                    InterruptBudget* budget) {
  const int n = plan.n;
  const int max_half_width = plan.max_half_width;
  if (plan.direct) {
    const int first = k == 0 ? 0 : stretch_end(plan, k - 1);
    if (plan.paths.search == SearchPath::kStartChains) {
      search_start_chains(x, n, plan.threshold, max_half_width, first,
                          stretch_end(plan, k), plan.paths, h, budget);
    } else {
      search_directly(x, n, plan.threshold, max_half_width, first,
                      stretch_end(plan, k), plan.paths, h, budget);
    }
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
  s.clipped_chains = plan.paths.clipped_chains;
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
  CompensationSpan spans[kChains];
  build_prefixes(x, ranges, blocks, slots,
                 compensated ? compensation_scratch : nullptr, spans,
                 layout.slot_size, budget);
  // The longest window of any centre: 2 M - 2 terms, at most n - 1.
  const int longest_window = static_cast<int>(
      min_wide(2 * (static_cast<wide>(max_half_width) - 1), n - 1));
  s.longest_prefix = plan.longest_prefix;
  s.avx2 = plan.paths.avx2;
  s.long_window = plan.paths.long_window;
  s.kept = ChunkTotals{nullptr, 0, 0, 0, 0, 0, 0};
  if (compensated && plan.paths.kept_chunks) {
    s.kept = chunk_totals_for(
        compensation_scratch +
            layout.blocks_per_stretch * compensation_slot_size(layout.slot_size),
        ranges[0].begin, ranges[blocks - 1].end, plan.threshold);
  }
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
            ? compensation_scratch + l * compensation_slot_size(layout.slot_size)
            : nullptr;
    if (s.compensation != nullptr && plan.paths.compensated_bound) {
      s.filter = either_filter(
          s.filter,
          compensated_block_filter(plan.threshold, scale, longest_window,
                                   s.refine_slack, spans[l]));
    }
    // In order: clipped on the left, unclipped, clipped on the right.
    const int middle_first = static_cast<int>(max_wide(first, unclipped_first));
    const int middle_last = static_cast<int>(min_wide(last, unclipped_last));
    if (middle_first > middle_last) {
      search_clipped(s, first, last);
    } else {
      search_clipped(s, first, middle_first - 1);
      search_unclipped(s, middle_first, middle_last);
      search_clipped(s, middle_last + 1, last);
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

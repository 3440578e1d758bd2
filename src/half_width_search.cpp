// Step 1 of the smoother, and the whole of the column map: the largest
// passing half-width of every index.
#include "window_steps.h"

namespace vdar {

// Step 1: the half-width search.
//
// The straightforward search tests, for every centre c, the half-widths
// j = 2, 3, ... in turn, summing the window max(0, c-j+1) .. min(n-1, c+j-1)
// afresh each time, and keeps the last j before the first failure. The
// method below gives the same h with the same additions, each done once.
//
// * A window that starts at p > 0 belongs to centre c = p + j - 1 and ends
//   at min(n-1, 2c-p). Its fresh sum over p .. hi is the running sum
//   S_p(hi) of the squared differences from p: the same additions in the
//   same order. One pass from p therefore yields every window that starts
//   at p, and passes p = n-2, n-3, ..., 0 give each centre its half-widths
//   in increasing order, as the search tries them.
// * When the threshold is not NaN no squared difference is NaN (one would
//   make the total energy NaN), and adding a term >= 0 never lowers a
//   rounded sum, so S_p(hi) never decreases in hi. A pass is summarised by
//   H_p, the last hi with S_p(hi) <= T: centre c passes at p exactly when
//   min(n-1, 2c-p) <= H_p. The pass needs only the count of passing hi,
//   and it can stop once every window it still has to test has failed.
// * Centre c is still searching at pass p when it passed at every pass from
//   c-1 down to p+1 and c - p + 1 <= M. If c does, so does every centre
//   between p and c (its windows at those passes are shorter), so the
//   searching centres always form one range p+1 .. top. Each pass moves top
//   and gives the centres that fail, or reach M, their final half-width.
// * Windows that start at 0 (j > c) are 0 .. min(n-1, c+j-1): running sums
//   from 0, settled after the last pass by one scan. Once a window covers
//   the whole series, every larger j gives the same window: h is then M.

namespace {

constexpr int kPassPairs = 8;
constexpr int kPassLanes = 2 * kPassPairs;
constexpr int kStepsBetweenChecks = 16;

// Runs the kPassLanes passes that start at top, top-1, ..., side by side,
// each adding the same squared difference to its own running sum at every
// index, up to index end. passed[b] receives the number of hi in
// (top-b, end] with S_{top-b}(hi) <= threshold.
//
// The running sums are compared with the threshold only every
// kStepsBetweenChecks indices. A sum found above it is replayed from its
// value at the start of those steps, adding the same terms in the same
// order, to find the first index where it exceeds the threshold. The scan
// stops once every sum is above the threshold: none passes again.
void scan_passes(const double* x, double threshold, int top, int end,
                 int* passed) {
  double sums[kPassLanes];
  int first_failure[kPassLanes];  // end + 1 while the lane has not failed
  for (int b = 0; b < kPassLanes; ++b) {
    sums[b] = 0.0;
    first_failure[b] = end + 1;
  }
  // Lane b starts adding once hi has passed its start, top - b.
  int hi = top - kPassLanes + 2;
  for (; hi <= top && hi <= end; ++hi) {
    const double term = squared_difference(x, hi - 1);
    for (int b = 0; b < kPassLanes; ++b) {
      if (top - b < hi) {
        sums[b] += term;
        if (first_failure[b] > end && !passes_threshold(sums[b], threshold)) {
          first_failure[b] = hi;
        }
      }
    }
  }
  while (hi <= end) {
    const int block_start = hi;
    const int stop =
        end - hi > kStepsBetweenChecks ? hi + kStepsBetweenChecks : end;
    Pair pairs[kPassPairs];
    std::memcpy(pairs, sums, sizeof pairs);
    for (; hi <= stop; ++hi) {
      const Pair term = pair_of(squared_difference(x, hi - 1));
      VDAR_UNROLL
      for (int q = 0; q < kPassPairs; ++q) pairs[q] += term;
    }
    double block_sums[kPassLanes];
    std::memcpy(block_sums, sums, sizeof block_sums);
    std::memcpy(sums, pairs, sizeof sums);

    bool any_passing = false;
    for (int b = 0; b < kPassLanes; ++b) {
      if (first_failure[b] <= end) continue;
      if (passes_threshold(sums[b], threshold)) {
        any_passing = true;
        continue;
      }
      double replay = block_sums[b];
      int k = block_start;
      for (;; ++k) {
        replay += squared_difference(x, k - 1);
        if (!passes_threshold(replay, threshold)) break;
      }
      first_failure[b] = k;
    }
    if (!any_passing) break;
  }
  for (int b = 0; b < kPassLanes; ++b) {
    passed[b] = first_failure[b] - (top - b) - 1;
  }
}

// One pass on its own, for the passes left over at the start of a series.
int scan_single_pass(const double* x, double threshold, int start, int end) {
  double sum = 0.0;
  int hi = start + 1;
  for (; hi <= end; ++hi) {
    sum += squared_difference(x, hi - 1);
    if (!passes_threshold(sum, threshold)) break;
  }
  return hi - start - 1;
}

// A filter that settles most passes without summing them. prefix[k] holds
// the running sum of the squared differences from index 0 up to k, each
// addition rounded, so prefix[end] - prefix[start] approximates the fresh
// sum S_start(end). All terms are >= 0, and recursive summation of n such
// terms errs by at most gamma_n = n u / (1 - n u) times the exact sum
// (u = 2^-53), so with A = prefix[end] >= prefix[start]:
//   |S - (prefix[end] - prefix[start])| <= 2 gamma_n A / (1 - gamma_n)
// for the exact sum S, the fresh sum is at most (1 + gamma_n) S, and the
// subtraction and the margin below each round once more. The fresh sum is
// therefore at most the difference plus 3.1 n u A; the margin used,
// (8 n + 16) u A, covers that and every rounding of the test itself, so a
// pass is declared only where the fresh sum is certainly <= T. Where the
// test cannot tell, the pass is summed afresh. A is kept in the normal
// range (no overflow to infinity, no underflow of the margin); a zero A
// means every term is zero, and every sum is exactly zero.
struct PrefixFilter {
  const double* prefix;
  double margin;  // (8 n + 16) u, exact: an integer times a power of two
};

PrefixFilter make_prefix_filter(const double* x, int n, double* prefix) {
  double sum = 0.0;
  prefix[0] = 0.0;
  for (int k = 1; k < n; ++k) {
    sum += squared_difference(x, k - 1);
    prefix[k] = sum;
  }
  PrefixFilter filter;
  filter.prefix = prefix;
  filter.margin = (8.0 * n + 16.0) * 0x1p-53;
  return filter;
}

bool surely_passes(const PrefixFilter& filter, int start, int end,
                   double threshold) {
  const double upper = filter.prefix[end];
  if (upper == 0.0) return passes_threshold(0.0, threshold);
  if (!(upper >= 0x1p-900 && upper <= 0x1p900)) return false;
  const double difference = upper - filter.prefix[start];
  const double bound = difference + upper * filter.margin;
  return bound <= threshold;
}

// Applies the outcome of the pass from p, which scanned up to end and found
// `passed` passing indices after p, to the searching centres p+1 .. top.
void settle_pass(int p, int passed, int end, int max_half_width, int* top,
                 int* h) {
  const wide last_centre = passed < end - p ? p + passed / 2 : static_cast<wide>(*top);
  // Centres above last_centre fail at half-width c - p + 1.
  for (wide c = last_centre + 1; c <= *top; ++c) h[c] = static_cast<int>(c - p);
  const wide saturating = static_cast<wide>(p) + max_half_width - 1;
  if (*top == saturating && last_centre >= saturating) h[*top] = max_half_width;
  const wide next_top =
      min_wide(min_wide(*top, last_centre), saturating - 1);
  *top = static_cast<int>(max_wide(p, next_top));
}

// Centres 0 .. top passed half-width c + 1 (window 0 .. min(n-1, 2c)) and
// are below M. Their larger windows start at 0, and the energy of 0 .. hi
// is prefix[hi], the running sum from 0: the same additions in the same
// order as the fresh sum.
void settle_left_clipped(const PrefixFilter& filter, int n, double threshold,
                         int max_half_width, int top, int* h) {
  const wide bound = min_wide(n - 1, static_cast<wide>(top) + max_half_width - 1);
  // last: the largest hi <= bound whose window 0 .. hi passes.
  int last = 0;
  while (last < bound && passes_threshold(filter.prefix[last + 1], threshold)) {
    ++last;
  }
  for (int c = 0; c <= top; ++c) {
    if (last == n - 1) {
      h[c] = max_half_width;
    } else {
      const wide reached = min_wide(max_half_width, static_cast<wide>(last) - c + 1);
      h[c] = static_cast<int>(max_wide(c + 1, reached));
    }
  }
}

}  // namespace

void grow_half_widths(const double* x, int n, double threshold,
                      int max_half_width, int* h, double* prefix,
                      InterruptBudget* budget) {
  // Every energy is >= +0.0: with T < 0 or NaN no window passes.
  if (max_half_width < 2 || !(threshold >= 0.0) || n < 1) return;
  const PrefixFilter filter = make_prefix_filter(x, n, prefix);
  spend(budget, n);
  int top = n - 1;
  int p = n - 2;
  int passed[kPassLanes];
  while (p >= 0) {
    const int lanes = p + 1 >= kPassLanes ? kPassLanes : 1;
    // The farthest index that pass p - b may test: its searching centres
    // lie at most at min(top, p - b + M - 1), and top only falls from one
    // pass to the next. The passes run side by side up to the farthest.
    int lane_end[kPassLanes];
    int end = 0;
    for (int b = 0; b < lanes; ++b) {
      const wide start = p - b;
      const wide centre = min_wide(top, start + max_half_width - 1);
      lane_end[b] = static_cast<int>(min_wide(2 * centre - start, n - 1));
      end = max_int(end, lane_end[b]);
    }
    // Where every pass surely stays within the threshold up to its own
    // end, no running sum is needed: every centre it tests passes, as if
    // it passed at every index up to end.
    bool all_pass = true;
    for (int b = 0; b < lanes && all_pass; ++b) {
      all_pass = surely_passes(filter, p - b, lane_end[b], threshold);
    }
    if (all_pass) {
      for (int b = 0; b < lanes; ++b) passed[b] = end - (p - b);
    } else if (lanes == kPassLanes) {
      scan_passes(x, threshold, p, end, passed);
    } else {
      passed[0] = scan_single_pass(x, threshold, p, end);
    }
    spend(budget, static_cast<wide>(end - p + 1) * lanes);
    for (int b = 0; b < lanes; ++b, --p) {
      settle_pass(p, passed[b], end, max_half_width, &top, h);
    }
  }
  settle_left_clipped(filter, n, threshold, max_half_width, top, h);
  spend(budget, top + 1);
}

}  // namespace vdar

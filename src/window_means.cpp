// Step 3 of the smoother: every window widened along runs of growing
// half-widths, then averaged.
//
// The window of index i is lo[i]..hi[i] with
//   left_width  = max(h[i], min(left_run + 1, min(i, max_half_width)))
//   right_width = max(h[i], min(right_run + 1, min(n - 1 - i, max_half_width)))
//   lo[i] = max(0, i - left_width + 1),  hi[i] = min(n - 1, i + right_width - 1)
// where left_run is the number of consecutive steps k = 0, 1, ... (k < i)
// with h[i - k - 1] > h[i - k], and right_run likewise towards the right
// (k < n - 1 - i). Its mean is x[lo] + ... + x[hi] summed from +0.0 in
// increasing index order, divided once by hi - lo + 1.
//
// Runs in O(1) per index. left_run counts at most i steps, so capping it at
// the reach min(i, max_half_width) and then taking min(run + 1, reach) is
// min(left_run + 1, reach) on the uncapped count; the uncapped count obeys
//   left_run(i) = h[i - 1] > h[i] ? left_run(i - 1) + 1 : 0,
// one sweep from the left, and right_run(i) = h[i + 1] > h[i] ?
// right_run(i + 1) + 1 : 0 from the right. The right sweep runs backwards
// over each block of indices, seeded at the block's last index by a forward
// scan whose end (the first index whose right neighbour does not grow)
// never moves back from one block to the next: all the seeds together
// visit each index at most once.
//
// Starts and ends never decrease. After peak trimming, neighbouring
// half-widths satisfy h[i + 1] <= h[i] + 1: the search leaves
// |h[i + 1] - h[i]| <= 1 (the window of i + 1 with half-width j - 1 lies
// inside the window of i with half-width j, and a fresh in-order sum of
// non-negative squares over a sub-range is never larger, so j passing at i
// makes j - 1 pass at i + 1, and symmetrically), and trimming lowers only a
// peak c, where h[c] > h[c - 1] and h[c] > h[c + 1], to h[c] - 2 (or 1 when
// h[c] <= 3), which keeps both neighbours within one step above it; no two
// neighbours are both peaks of x, so each pair changes on one side at most.
// Then left_width(i + 1) <= left_width(i) + 1, case by case:
//  * h[i] > h[i + 1]: left_run(i + 1) = left_run(i) + 1, so the run term
//    min(left_run + 1, i, M) grows by at most one, and h[i + 1] < h[i] <=
//    left_width(i);
//  * h[i] == h[i + 1]: left_run(i + 1) = 0, the run term is at most 1 <=
//    h[i + 1], so left_width(i + 1) = h[i] <= left_width(i);
//  * h[i] < h[i + 1]: likewise left_width(i + 1) = h[i + 1] <= h[i] + 1.
// Hence i + 1 - left_width(i + 1) >= i - left_width(i), and clipping at 0
// keeps the order: lo[i + 1] >= lo[i]. The mirror argument gives
// hi[i + 1] >= hi[i]. So windows that share a start are consecutive and
// their ends grow with i: one in-order running sum from lo serves them all,
// read off at each hi. A running sum read off at hi has added exactly
// x[lo], ..., x[hi] from +0.0 in increasing order, as a fresh sum would.
// The code below checks every start against the lanes it reads, so these
// orders make the sharing complete rather than make the bits right.
#include "window_steps.h"

namespace vdar {

namespace {

// Indices whose windows are prepared together (stack arrays of this size).
constexpr int kBlock = 256;
// Consecutive starts summed side by side, two per Pair.
constexpr int kLanePairs = 8;
constexpr int kLanes = 2 * kLanePairs;
// Steps of the side-by-side sums whose values are kept at once.
constexpr int kKeptSteps = 64;

// State carried from block to block.
struct Sweep {
  int left_run;       // left_run of the last index prepared
  int run_end;        // end of the last right run scanned
  // A running sum x[sum_lo] + ... + x[sum_hi] from +0.0, kept for windows
  // that share a start across groups and blocks (sum_hi < sum_lo: none).
  int sum_lo;
  int sum_hi;
  double sum;
};

// lo and hi of the windows of indices first .. first + count - 1, and the
// left and right runs carried on.
void prepare_windows(int n, int max_half_width, const int* h, int first,
                     int count, Sweep* sweep, int* lo, int* hi,
                     InterruptBudget* budget) {
  const int last = first + count - 1;
  // Seed: the right run of the block's last index, from the end of the run
  // that reaches it. The scan resumes where the previous one stopped.
  int run_end = max_int(sweep->run_end, last);
  const int scan_start = run_end;
  while (run_end < n - 1 && h[run_end + 1] > h[run_end]) ++run_end;
  sweep->run_end = run_end;
  spend(budget, wide(run_end - scan_start) + count);

  int right_run = run_end - last;
  for (int i = last;; --i) {
    const int reach = min_int(n - 1 - i, max_half_width);
    const int width = max_int(h[i], min_int(right_run + 1, reach));
    hi[i - first] = (n - i < width) ? n - 1 : i + width - 1;
    if (i == first) break;
    right_run = h[i] > h[i - 1] ? right_run + 1 : 0;
  }

  int left_run = sweep->left_run;
  for (int i = first; i <= last; ++i) {
    left_run = (i > 0 && h[i - 1] > h[i]) ? left_run + 1 : 0;
    const int reach = min_int(i, max_half_width);
    const int width = max_int(h[i], min_int(left_run + 1, reach));
    lo[i - first] = (i + 1 < width) ? 0 : i - width + 1;
  }
  sweep->left_run = left_run;
}

// The last kLanes elements of x followed by kLanes zeros (zeros in front too
// when n < kLanes): the side-by-side sums read here once their loads would
// pass the end of x.
struct PaddedEnd {
  double values[2 * kLanes];
  wide offset;  // position in x of values[0]
};

PaddedEnd make_padded_end(const double* x, int n) {
  PaddedEnd end;
  end.offset = wide(n) - kLanes;
  for (int j = 0; j < 2 * kLanes; ++j) {
    const wide at = end.offset + j;
    end.values[j] = (at >= 0 && at < n) ? x[at] : 0.0;
  }
  return end;
}

// Windows first .. last - 1 of the block, whose starts lie in
// start .. start + kLanes - 1, the longest of them steps elements long.
//
// Lane b sums x[start + b], x[start + b + 1], ... from +0.0: at step k it
// adds x[start + b + k], the k-th element of every window starting at
// start + b, so after step k it holds the in-order sum of
// x[start + b .. start + b + k], and the window lo..hi reads lane lo - start
// after step hi - lo. One load serves two lanes (consecutive starts are
// consecutive elements), lanes are independent IEEE additions, and a lane
// whose start no window uses costs additions but no result. Loads that would
// pass x's end read the padded copy, whose zeros reach only lanes whose
// windows have all ended: a window of lane b ends at hi <= n - 1, and step k
// reads position start + b + k, so every position a window needs is inside x.
void sum_in_lanes(const double* x, int n, const PaddedEnd& end, int start,
                  int steps, const int* lo, const int* hi, int first,
                  int last, double* sums, InterruptBudget* budget) {
  double kept[kKeptSteps][kLanes];
  Pair lanes[kLanePairs];
  for (int q = 0; q < kLanePairs; ++q) lanes[q] = pair_of(0.0);
  for (int step0 = 0; step0 < steps; step0 += kKeptSteps) {
    const int chunk = min_int(kKeptSteps, steps - step0);
    for (int t = 0; t < chunk; ++t) {
      const wide at = wide(start) + step0 + t;  // position read by lane 0
      const double* row =
          at + kLanes <= n ? x + at : end.values + (at - end.offset);
      VDAR_UNROLL
      for (int q = 0; q < kLanePairs; ++q) {
        lanes[q] += load_pair(row + 2 * q);
        std::memcpy(&kept[t][2 * q], &lanes[q], sizeof lanes[q]);
      }
    }
    for (int w = first; w < last; ++w) {
      const int step = hi[w] - lo[w] - step0;
      if (step >= 0 && step < chunk) sums[w] = kept[step][lo[w] - start];
    }
    spend(budget, wide(chunk) * kLanes + (last - first));
  }
}

// Windows first .. last - 1 of the block, all starting at lo[first]: one
// running sum, carried over from earlier windows when they had the same
// start and ended no later.
void sum_shared_start(const double* x, const int* lo, const int* hi,
                      int first, int last, Sweep* sweep, double* sums,
                      InterruptBudget* budget) {
  for (int w = first; w < last; ++w) {
    if (lo[w] != sweep->sum_lo || hi[w] < sweep->sum_hi) {
      sweep->sum_lo = lo[w];
      sweep->sum_hi = lo[w] - 1;
      sweep->sum = 0.0;
    }
    double sum = sweep->sum;
    for (int k = sweep->sum_hi + 1; k <= hi[w]; ++k) sum += x[k];
    spend(budget, wide(hi[w]) - sweep->sum_hi + 1);
    sweep->sum = sum;
    sweep->sum_hi = hi[w];
    sums[w] = sum;
  }
}

}  // namespace

// Step 3: widen each window along runs of growing half-widths, then take
// the mean. The windows of a block are cut into groups of consecutive
// windows whose starts lie within kLanes of the group's first start; a
// group with one start is one running sum, any other is summed in lanes.
// Every window's sum is thus an in-order sum of exactly its elements from
// +0.0, and its mean one division by its count, as for a fresh sum.
// Identical consecutive windows read the same lane at the same step, so
// they share one sum and get the same mean. left_runs and right_runs are
// not needed: the runs come from the recurrences above.
void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, int* left_runs, int* right_runs,
                        double* out, InterruptBudget* budget) {
  (void)left_runs;
  (void)right_runs;
  if (n <= 0) return;
  const PaddedEnd end = make_padded_end(x, n);
  Sweep sweep = {0, 0, 0, -1, 0.0};
  int lo[kBlock];
  int hi[kBlock];
  for (int first = 0; first < n; first += kBlock) {
    const int count = min_int(kBlock, n - first);
    prepare_windows(n, max_half_width, h, first, count, &sweep, lo, hi,
                    budget);
    double* sums = out + first;
    for (int w = 0; w < count;) {
      const int start = lo[w];
      int steps = 0;
      int next = w;
      while (next < count && lo[next] >= start &&
             lo[next] - start < kLanes) {
        steps = max_int(steps, hi[next] - lo[next] + 1);
        ++next;
      }
      if (lo[next - 1] == start) {
        sum_shared_start(x, lo, hi, w, next, &sweep, sums, budget);
      } else {
        sum_in_lanes(x, n, end, start, steps, lo, hi, w, next, sums, budget);
      }
      w = next;
    }
    for (int w = 0; w < count; ++w) {
      sums[w] = sums[w] / static_cast<double>(hi[w] - lo[w] + 1);
    }
    spend(budget, count);
  }
}

}  // namespace vdar

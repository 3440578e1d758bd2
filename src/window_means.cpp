// Step 3 of the smoother: every window widened along runs of growing
// half-widths, then averaged.
//
// The definition, for index i of n with M = max_half_width:
//   left_width  = max(h[i], min(left_run + 1, min(i, M)))
//   right_width = max(h[i], min(right_run + 1, min(n - 1 - i, M)))
//   lo = max(0, i - left_width + 1),  hi = min(n - 1, i + right_width - 1)
// where left_run counts the steps k = 0, 1, ... (k < min(i, M)) with
// h[i - k - 1] > h[i - k], stopping at the first that fails, and right_run
// likewise to the right; the mean is x[lo] + ... + x[hi] summed from +0.0
// in increasing index order, divided once by hi - lo + 1.
//
// Run starts instead of run scans. Let run_start(i) be the smallest s <= i
// with h[s - 1] > h[s], ..., h[i - 1] > h[i] (all steps from s up to i
// grow leftwards), but at least 1. The uncapped count of growing steps is
// i - run_start(i), or i when the run reaches index 0, so the run's term
// min(left_run + 1, min(i, M)) puts the left end i - term + 1 at
// max(run_start(i), i + 1 - M): a count capped at the reach and then
// incremented is the uncapped count incremented and capped, and a run that
// reaches index 0 stops at index 1. The half-width's own term puts it at
// max(i + 1 - h[i], 0), and the wider of the two wins:
//   lo = min(max(i + 1 - h[i], 0), max(run_start(i), i + 1 - M)),
// with run_start(0) = 1 and run_start(i) = h[i - 1] > h[i] ?
// run_start(i - 1) : i, one conditional move per index from the left.
// For M <= 0 the definition's terms are at most 0, so every window is the
// index's own half-width; M is taken as 0 then, which keeps i + 1 - M in
// range. Mirrored, with run_end(i) the largest e >= i with h[i + 1] >
// h[i], ..., h[e] > h[e - 1], but at most n - 2:
//   hi = max(i - 1 + min(h[i], n - i), min(run_end(i), i - 1 + min(M, n - i))),
// run_end(n - 1) = n - 2 and run_end(i) = h[i + 1] > h[i] ? run_end(i + 1)
// : i. That recurrence runs backwards over each block of indices, seeded at
// the block's last index by a forward scan that resumes where the previous
// block's scan stopped (a run end found for one index is the run end of
// every later index up to it), so all the seeds together visit each index
// at most once.
//
// Starts and ends never decrease with i. run_start and run_end never do
// (each is either its neighbour's value or the index itself, which is past
// the neighbour's). After peak trimming, h[i + 1] <= h[i] + 1 and
// h[i + 1] >= h[i] - 1: the search leaves neighbours within one of each
// other (the window of i + 1 with half-width j - 1 lies inside the window
// of i with half-width j, and a fresh in-order sum of non-negative squares
// over a sub-range is never larger, so j passing at i makes j - 1 pass at
// i + 1, and symmetrically), and trimming lowers only a peak c, where h[c]
// exceeds both neighbours, to h[c] - 2 or to 1 when h[c] <= 3, which keeps
// each neighbour at most one above it; no two neighbours are both peaks of
// x, so each pair changes on one side at most. So i + 1 - h[i] and
// i - 1 + h[i] never decrease either, and lo and hi, minima and maxima of
// non-decreasing sequences, never decrease. Windows that share a start are
// therefore consecutive, with growing ends: one in-order running sum from
// lo serves them all, read off at each hi, and that running sum has added
// exactly x[lo], ..., x[hi] from +0.0 in increasing order, as a fresh sum
// would. The code below checks each start against the lanes it reads, so
// these orders make the sharing complete; the bits do not depend on them.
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
  int run_start;      // run_start of the last index prepared
  int scanned_end;    // run end of the last block's last index, uncapped
  // A running sum x[sum_lo] + ... + x[sum_hi] from +0.0, kept for windows
  // that share a start across groups and blocks (sum_hi < sum_lo: none).
  int sum_lo;
  int sum_hi;
  double sum;
};

// lo and hi of the windows of indices first + j, j < count, relative to
// first (window j is first + lo[j] .. first + hi[j]), with reach =
// max(M, 0). The two recurrences run first, into lo and hi; the formulas
// then run over the whole block, a fixed number of independent iterations
// that compilers turn into vector instructions (entries j >= count are
// filled with the values of a window of one element and never read). All
// values stay relative to first, so that nothing overflows past n.
void prepare_windows(int n, int reach, const int* h, int first, int count,
                     Sweep* sweep, int* lo, int* hi, int* length,
                     InterruptBudget* budget) {
  const int last = first + count - 1;
  int scanned_end = max_int(sweep->scanned_end, last);
  const int scan_start = scanned_end;
  while (scanned_end < n - 1 && h[scanned_end + 1] > h[scanned_end]) {
    ++scanned_end;
  }
  sweep->scanned_end = scanned_end;
  spend(budget, wide(scanned_end - scan_start) + count);

  int width[kBlock];
  int run_end = min_int(scanned_end, n - 2);
  for (int j = count - 1; j > 0; --j) {
    const int i = first + j;
    width[j] = h[i];
    hi[j] = run_end - first;
    run_end = select_int(h[i] > h[i - 1], run_end, i - 1);
  }
  width[0] = h[first];
  hi[0] = run_end - first;
  // The sweep holds run_start(first - 1), or run_start(0) = 1 at first = 0.
  int run_start = sweep->run_start;
  int j0 = 0;
  if (first == 0) {
    lo[0] = run_start;
    j0 = 1;
  }
  for (int j = j0; j < count; ++j) {
    const int i = first + j;
    run_start = select_int(h[i - 1] > h[i], run_start, i);
    lo[j] = run_start - first;
  }
  sweep->run_start = run_start;
  for (int j = count; j < kBlock; ++j) {
    width[j] = 1;
    lo[j] = j;
    hi[j] = j;
  }

  const int room = n - 1 - first;  // hi's limit, relative to first
  for (int j = 0; j < kBlock; ++j) {
    const int own_lo = max_int(j + 1 - width[j], -first);
    const int run_lo = max_int(lo[j], j + 1 - reach);
    lo[j] = min_int(own_lo, run_lo);
    const int own_hi = j + min_int(width[j] - 1, room - j);
    const int run_hi = j + min_int(hi[j] - j, reach - 1);
    hi[j] = max_int(own_hi, run_hi);
    length[j] = hi[j] - lo[j] + 1;
  }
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

// Consecutive windows w .. last - 1 of a block whose starts lie in
// start .. start + kLanes - 1 (relative to the block, like lo and hi;
// start_at is start's position in x), steps elements long at most and
// shortest elements long at least.
struct Group {
  int w;
  int last;
  int start;
  int start_at;
  int steps;
  int shortest;
};

// The sums of a group's windows, into sums[w .. last - 1].
//
// Lane b sums x[start_at + b], x[start_at + b + 1], ... from +0.0: at step
// k it adds the k-th element of every window starting at start_at + b, so
// after step k it holds the in-order sum of x[start_at + b ..
// start_at + b + k], and the window lo..hi reads lane lo - start after step
// hi - lo. One load serves Width lanes (consecutive starts are consecutive
// elements), lanes are independent IEEE additions whether the vector holds
// two or four of them, and a lane whose start no window uses costs
// additions but no result. Before step shortest - 1 no window ends, so
// those steps keep no record. Loads that would pass x's end read the
// padded copy, whose zeros reach only lanes whose windows have all ended:
// step k reads position start_at + b + k in lane b, and a window of lane b
// needs steps up to its hi - lo, that is positions up to its hi <= n - 1.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline void sum_group_in(const double* x, int n,
                                            const PaddedEnd& end,
                                            const Group& group,
                                            const int* lo, const int* length,
                                            double* sums,
                                            InterruptBudget* budget) {
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  constexpr int kVectors = kLanes / kWidth;
  double kept[kKeptSteps][kLanes];
  Lanes lanes[kVectors];
  VDAR_UNROLL
  for (int q = 0; q < kVectors; ++q) lanes[q] = Lanes{};  // +0.0
  // Steps whose loads lie inside x: lane 0's position start_at + step
  // plus kLanes - 1 at most n - 1.
  const wide inside = wide(n) - kLanes + 1 - group.start_at;
  for (int step0 = 0; step0 < group.steps; step0 += kKeptSteps) {
    const int chunk = min_int(kKeptSteps, group.steps - step0);
    const int unkept = min_int(max_int(group.shortest - 1 - step0, 0), chunk);
    for (int t = 0; t < chunk; ++t) {
      const wide step = wide(step0) + t;
      const double* row =
          step < inside ? x + group.start_at + step
                        : end.values + (group.start_at + step - end.offset);
      const bool keep = t >= unkept;
      VDAR_UNROLL
      for (int q = 0; q < kVectors; ++q) {
        Lanes values;
        std::memcpy(&values, row + kWidth * q, sizeof values);
        lanes[q] += values;
        if (keep) std::memcpy(&kept[t][kWidth * q], &lanes[q], sizeof values);
      }
    }
    if (group.steps <= kKeptSteps) {
      // One chunk holds every window's last step.
      for (int v = group.w; v < group.last; ++v) {
        sums[v] = kept[length[v] - 1][lo[v] - group.start];
      }
    } else if (unkept < chunk) {
      for (int v = group.w; v < group.last; ++v) {
        const int t = length[v] - 1 - step0;
        if (t >= 0 && t < chunk) sums[v] = kept[t][lo[v] - group.start];
      }
    }
    spend(budget, wide(chunk) * kLanes + (group.last - group.w));
  }
}

#if VDAR_AVX2
// The same additions, four lanes to a vector where the processor has AVX2.
__attribute__((target("avx2"))) void sum_group_avx2(
    const double* x, int n, const PaddedEnd& end, const Group& group,
    const int* lo, const int* length, double* sums, InterruptBudget* budget) {
  sum_group_in<Quad>(x, n, end, group, lo, length, sums, budget);
}
#endif

void sum_group_in_lanes(const double* x, int n, const PaddedEnd& end,
                        const Group& group, const int* lo, const int* length,
                        double* sums, InterruptBudget* budget, bool avx2) {
#if VDAR_AVX2
  if (avx2) {
    sum_group_avx2(x, n, end, group, lo, length, sums, budget);
    return;
  }
#endif
  (void)avx2;
  sum_group_in<Pair>(x, n, end, group, lo, length, sums, budget);
}

// Windows w .. last - 1 of the block at first, all starting at
// first + lo[w]: one running sum, carried over from earlier windows when
// they had the same start and ended no later.
void sum_shared_start(const double* x, int first, const int* lo,
                      const int* hi, int w, int last, Sweep* sweep,
                      double* sums, InterruptBudget* budget) {
  for (; w < last; ++w) {
    const int window_lo = first + lo[w];
    const int window_hi = first + hi[w];
    if (window_lo != sweep->sum_lo || window_hi < sweep->sum_hi) {
      sweep->sum_lo = window_lo;
      sweep->sum_hi = window_lo - 1;
      sweep->sum = 0.0;
    }
    double sum = sweep->sum;
    for (int k = sweep->sum_hi + 1; k <= window_hi; ++k) sum += x[k];
    spend(budget, wide(window_hi) - sweep->sum_hi + 1);
    sweep->sum = sum;
    sweep->sum_hi = window_hi;
    sums[w] = sum;
  }
}

// sums[w] / length[w] for w < count, two divisions at a time where the
// compiler has vector lanes: each is the one correctly rounded IEEE
// division of the definition.
void divide_by_lengths(double* sums, const int* length, int count) {
  int w = 0;
#if defined(__GNUC__)
  for (; w + 2 <= count; w += 2) {
    const Pair lengths = {static_cast<double>(length[w]),
                          static_cast<double>(length[w + 1])};
    store_pair(sums + w, load_pair(sums + w) / lengths);
  }
#endif
  for (; w < count; ++w) sums[w] = sums[w] / static_cast<double>(length[w]);
}

}  // namespace

// Step 3: widen each window along runs of growing half-widths, then take
// the mean. The windows of a block are cut into groups of consecutive
// windows whose starts lie within kLanes of the group's first start; a
// group with one start is one running sum, any other is summed in lanes.
// Every window's sum is thus an in-order sum of exactly its elements from
// +0.0, and its mean one division by its count, as for a fresh sum.
// Identical consecutive windows read the same lane at the same step, so
// they share one sum and get the same mean. The runs come from the
// recurrences above: no scan needs a buffer of its own.
void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, double* out, InterruptBudget* budget) {
  if (n <= 0) return;
  const PaddedEnd end = make_padded_end(x, n);
  const int reach = max_int(max_half_width, 0);
  Sweep sweep = {1, 0, 0, -1, 0.0};
  const bool avx2 = processor_has_avx2();
  int lo[kBlock];
  int hi[kBlock];
  int length[kBlock];
  for (int first = 0; first < n;) {
    const int count = min_int(kBlock, n - first);
    prepare_windows(n, reach, h, first, count, &sweep, lo, hi, length,
                    budget);
    double* sums = out + first;
    for (int w = 0; w < count;) {
      Group group = {w, w, lo[w], first + lo[w], 0, n};
      // Starts in start .. start + kLanes - 1, compared as unsigned so that
      // a start below start would fail too.
      while (group.last < count &&
             static_cast<unsigned>(lo[group.last] - group.start) < kLanes) {
        group.steps = max_int(group.steps, length[group.last]);
        group.shortest = min_int(group.shortest, length[group.last]);
        ++group.last;
      }
      if (lo[group.last - 1] == group.start) {
        sum_shared_start(x, first, lo, hi, w, group.last, &sweep, sums,
                         budget);
      } else {
        sum_group_in_lanes(x, n, end, group, lo, length, sums, budget, avx2);
      }
      w = group.last;
    }
    divide_by_lengths(sums, length, count);
    spend(budget, count);
    first += count;
  }
}

}  // namespace vdar

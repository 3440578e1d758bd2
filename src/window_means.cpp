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
// run_start(i - 1) : i, solved over each batch as a prefix maximum.
// For M <= 0 the definition's terms are at most 0, so every window is the
// index's own half-width; M is taken as 0 then, which keeps i + 1 - M in
// range. Mirrored, with run_end(i) the largest e >= i with h[i + 1] >
// h[i], ..., h[e] > h[e - 1], but at most n - 2:
//   hi = max(i - 1 + min(h[i], n - i), min(run_end(i), i - 1 + min(M, n - i))),
// run_end(n - 1) = n - 2 and run_end(i) = h[i + 1] > h[i] ? run_end(i + 1)
// : i. That recurrence is solved over each batch of indices as a suffix
// minimum (below), seeded at the batch's last index by a forward scan
// that resumes where the previous batch's scan stopped (a run end found
// for one index is the run end of every later index up to it), so all the
// seeds together visit each index at most once.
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

#include <climits>

#if VDAR_AVX2
#include <immintrin.h>
#endif

namespace vdar {

namespace {

// Indices whose windows are prepared together (stack arrays of this size).
constexpr int kBatch = 256;
// Consecutive starts summed side by side in a group.
constexpr int kGroupLanes = 16;
// Steps of the side-by-side sums whose values are kept at once.
constexpr int kKeptSteps = 64;

// Sentinels of the run scans below: no run end at this index, no run start.
constexpr int kNoRunEnd = INT_MAX;
constexpr int kNoRunStart = INT_MIN;

// Chunks of the scans: each chunk's running extreme is a short chain of its
// own, and the chains of different chunks overlap in the processor.
constexpr int kScanChunk = 8;

// values[j] = max(carry, values[0], ..., values[j]) for j < count.
VDAR_ALWAYS_INLINE inline void prefix_maximum(int* values, int count,
                                              int carry) {
  int c = 0;
  for (; c + kScanChunk <= count; c += kScanChunk) {
    int local[kScanChunk];
    local[0] = values[c];
    VDAR_UNROLL
    for (int t = 1; t < kScanChunk; ++t) {
      local[t] = max_int(local[t - 1], values[c + t]);
    }
    VDAR_UNROLL
    for (int t = 0; t < kScanChunk; ++t) {
      values[c + t] = max_int(local[t], carry);
    }
    carry = values[c + kScanChunk - 1];
  }
  for (; c < count; ++c) values[c] = carry = max_int(carry, values[c]);
}

// values[j] = min(values[j], ..., values[count - 1], carry) for j < count.
VDAR_ALWAYS_INLINE inline void suffix_minimum(int* values, int count,
                                              int carry) {
  int c = count;
  for (; c - kScanChunk >= 0; c -= kScanChunk) {
    const int base = c - kScanChunk;
    int local[kScanChunk];
    local[kScanChunk - 1] = values[base + kScanChunk - 1];
    VDAR_UNROLL
    for (int t = kScanChunk - 2; t >= 0; --t) {
      local[t] = min_int(local[t + 1], values[base + t]);
    }
    VDAR_UNROLL
    for (int t = 0; t < kScanChunk; ++t) {
      values[base + t] = min_int(local[t], carry);
    }
    carry = values[base];
  }
  for (; c > 0; --c) values[c - 1] = carry = min_int(carry, values[c - 1]);
}

#if VDAR_AVX2
// The same two scans eight ints at a time where the processor has AVX2.
// Within a vector the running extreme is built by three steps, taking the
// extreme with the vector moved by one, two and four lanes (a moved lane
// that would come from outside the vector repeats one inside, which
// changes no extreme); then the carry, the extreme of everything before,
// joins every lane, and the vector's last lane is the next carry. The
// results are the same ints, whatever the order in which maxima and
// minima are taken.
__attribute__((target("avx2"))) void prefix_maximum_avx2(int* values,
                                                         int count,
                                                         int carry) {
  const __m256i by_one = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
  const __m256i by_two = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 4, 5);
  const __m256i by_four = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
  const __m256i last_lane = _mm256_set1_epi32(7);
  __m256i running = _mm256_set1_epi32(carry);
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    __m256i v =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + j));
    v = _mm256_max_epi32(v, _mm256_permutevar8x32_epi32(v, by_one));
    v = _mm256_max_epi32(v, _mm256_permutevar8x32_epi32(v, by_two));
    v = _mm256_max_epi32(v, _mm256_permutevar8x32_epi32(v, by_four));
    v = _mm256_max_epi32(v, running);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + j), v);
    running = _mm256_permutevar8x32_epi32(v, last_lane);
  }
  carry = _mm256_cvtsi256_si32(running);
  for (; j < count; ++j) values[j] = carry = max_int(carry, values[j]);
}

__attribute__((target("avx2"))) void suffix_minimum_avx2(int* values,
                                                         int count,
                                                         int carry) {
  const __m256i by_one = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7);
  const __m256i by_two = _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 6, 7);
  const __m256i by_four = _mm256_setr_epi32(4, 5, 6, 7, 4, 5, 6, 7);
  const __m256i first_lane = _mm256_setzero_si256();
  int c = count;
  for (; c % 8 != 0; --c) values[c - 1] = carry = min_int(carry, values[c - 1]);
  __m256i running = _mm256_set1_epi32(carry);
  for (; c > 0; c -= 8) {
    int* at = values + c - 8;
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    v = _mm256_min_epi32(v, _mm256_permutevar8x32_epi32(v, by_one));
    v = _mm256_min_epi32(v, _mm256_permutevar8x32_epi32(v, by_two));
    v = _mm256_min_epi32(v, _mm256_permutevar8x32_epi32(v, by_four));
    v = _mm256_min_epi32(v, running);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
    running = _mm256_permutevar8x32_epi32(v, first_lane);
  }
}
#endif

// The scans for the version with vectors of Lanes.
template <typename Lanes>
inline void scan_runs(int* run_ends, int* run_starts, int count,
                      int start_carry) {
#if VDAR_AVX2
  if constexpr (sizeof(Lanes) >= sizeof(Quad)) {
    suffix_minimum_avx2(run_ends, count, kNoRunEnd);
    prefix_maximum_avx2(run_starts, count, start_carry);
    return;
  }
#endif
  suffix_minimum(run_ends, count, kNoRunEnd);
  prefix_maximum(run_starts, count, start_carry);
}

// lo and hi of the windows of indices first + j, j < count, relative to
// first (window j is first + lo[j] .. first + hi[j]), with reach =
// max(M, 0). The two run scans run first, into run_starts and run_ends,
// which are lo's and hi's storage lent out before the windows are known:
// entry j of each is read only by the formulas of window j, just before
// they overwrite it with that window's bounds. The formulas
// then run over the whole batch, a fixed number of independent iterations
// that compilers turn into vector instructions (entries j >= count are
// filled with the values of a window of one element and never read). All
// values stay relative to first, so that nothing overflows past n.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline void prepare_windows(int n, int reach, const int* h,
                                               int first, int count,
                                               WindowSweep* sweep, int* lo,
                                               int* hi, int* length,
                                               InterruptBudget* budget) {
  const int last = first + count - 1;
  // The run ends count only up to i + reach - 1 (the term min(run_end(i),
  // i - 1 + M)), so the scan stops there for the batch's last index: the
  // seeds and ends below are then min(run_end(i), scan_limit), which gives
  // every index of the batch the same term. h is read up to last + reach.
  const int scan_limit =
      static_cast<int>(min_wide(n - 1, wide(last) + reach - 1));
  int scanned_end = max_int(sweep->scanned_end, last);
  const int scan_start = scanned_end;
  while (scanned_end < scan_limit && h[scanned_end + 1] > h[scanned_end]) {
    ++scanned_end;
  }
  sweep->scanned_end = scanned_end;
  spend(budget, wide(scanned_end - scan_start) + count);

  // run_end(first + j) is the smallest index e >= first + j at which the
  // run stops (h[e + 1] > h[e] fails), or the seed at the batch's last
  // index: a suffix minimum. run_start(first + j) is the largest index
  // s <= first + j at which a run starts (h[s - 1] > h[s] fails), or the
  // carried run_start(first - 1): a prefix maximum. Both scans run in
  // chunks whose partial results are independent of one another, then
  // fold the carry in, so no chain of dependent selections runs through
  // the whole batch. around[j + 1] = h[first + j], with the index before
  // the batch at 0. Entries j >= count hold a window of one element,
  // computed with the rest (so that every loop here has the batch's fixed
  // length, which compilers turn into vector instructions) and never read.
  int around[kBatch + 2];
  around[0] = first == 0 ? 0 : h[first - 1];
  std::memcpy(around + 1, h + first,
              sizeof(int) * static_cast<unsigned>(count));
  for (int j = count; j <= kBatch; ++j) around[j + 1] = 1;
  const int* width = around + 1;
  int* const run_starts = lo;  // run_start(first + j) - first, until below
  int* const run_ends = hi;    // run_end(first + j) - first, until below
  for (int j = 0; j < kBatch; ++j) {
    run_ends[j] = around[j + 2] > around[j + 1] ? kNoRunEnd : j;
    run_starts[j] = around[j] > around[j + 1] ? kNoRunStart : j;
  }
  run_ends[count - 1] = min_int(scanned_end, n - 2) - first;
  // The sweep holds run_start(first - 1), or run_start(0) = 1 at first = 0.
  if (first == 0) run_starts[0] = 1;
  scan_runs<Lanes>(run_ends, run_starts, count, sweep->run_start - first);
  sweep->run_start = first + run_starts[count - 1];
  for (int j = count; j < kBatch; ++j) {
    run_starts[j] = j;
    run_ends[j] = j;
  }

  // From here on lo and hi receive the windows' bounds, entry j once its
  // run_starts[j] and run_ends[j] have been read.
  const int room = n - 1 - first;  // hi's limit, relative to first
  for (int j = 0; j < kBatch; ++j) {
    const int own_lo = max_int(j + 1 - width[j], -first);
    const int run_lo = max_int(run_starts[j], j + 1 - reach);
    lo[j] = min_int(own_lo, run_lo);
    const int own_hi = j + min_int(width[j] - 1, room - j);
    const int run_hi = j + min_int(run_ends[j] - j, reach - 1);
    hi[j] = max_int(own_hi, run_hi);
    length[j] = hi[j] - lo[j] + 1;
  }
}

// The last kGroupLanes elements of x followed by kGroupLanes zeros (zeros
// in front too when n < kGroupLanes): the side-by-side sums read here once
// their loads would pass the end of x.
struct PaddedEnd {
  double values[2 * kGroupLanes];
  wide offset;  // position in x of values[0]
};

PaddedEnd make_padded_end(const double* x, int n) {
  PaddedEnd end;
  end.offset = wide(n) - kGroupLanes;
  for (int j = 0; j < 2 * kGroupLanes; ++j) {
    const wide at = end.offset + j;
    end.values[j] = (at >= 0 && at < n) ? x[at] : 0.0;
  }
  return end;
}

// Consecutive windows w .. end - 1 of a batch whose starts lie in
// start .. start + kGroupLanes - 1 (relative to the batch, like lo and hi;
// start_at is start's position in x), steps elements long at most and
// shortest elements long at least.
struct Group {
  int w;
  int end;
  int start;
  int start_at;
  int steps;
  int shortest;
};

// The sums of a group's windows, into sums[w .. end - 1].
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
  constexpr int kVectors = kGroupLanes / kWidth;
  double kept[kKeptSteps][kGroupLanes];
  Lanes lanes[kVectors];
  VDAR_UNROLL
  for (int q = 0; q < kVectors; ++q) lanes[q] = Lanes{};  // +0.0
  // Steps whose loads lie inside x: lane 0's position start_at + step
  // plus kGroupLanes - 1 at most n - 1.
  const wide inside = wide(n) - kGroupLanes + 1 - group.start_at;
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
      for (int v = group.w; v < group.end; ++v) {
        sums[v] = kept[length[v] - 1][lo[v] - group.start];
      }
    } else if (unkept < chunk) {
      for (int v = group.w; v < group.end; ++v) {
        const int t = length[v] - 1 - step0;
        if (t >= 0 && t < chunk) sums[v] = kept[t][lo[v] - group.start];
      }
    }
    spend(budget, wide(chunk) * kGroupLanes + (group.end - group.w));
  }
}

// The stencil: every window lies within reach - 1 of its own index (each
// side's width is at most M), so window j of a batch is the in-order sum
// over the offsets k = 1 - reach, ..., reach - 1 of x[first + j + k] where
// lo[j] <= j + k <= hi[j], and of +0.0 elsewhere. Adding +0.0 leaves every
// sum here unchanged: a sum started from +0.0 is never -0.0 under
// round-to-nearest (a sum is -0.0 only when both addends are), s + +0.0
// is s for every other s, a NaN included (an addition returns its NaN
// addend), and +0.0 + +0.0 is the starting +0.0. So the stencil adds
// exactly x[lo], ..., x[hi] from +0.0 in increasing order, as a fresh sum
// does, for windows of any mix of lengths and with no data-dependent
// branch. Lanes are consecutive windows, kStencilVectors vectors of them:
// eight independent chains of additions hide the addition's latency (four
// cycles) at two additions a cycle. The steps that every lane's window
// holds need no mask, and the others need only one bound's, so the
// stencil costs little more than the windows' lengths. The windows near the
// series' ends, whose stencils would reach past it, are summed one by one,
// about 4 M^2 additions in single chains, which the groups below share
// instead; where each pays is the router's choice (path_router.cpp).
constexpr int kStencilVectors = 8;

// Windows averaged side by side by the stencil with vectors of Lanes.
template <typename Lanes>
constexpr int stencil_width() {
  return kStencilVectors * static_cast<int>(sizeof(Lanes) / sizeof(double));
}

// The smallest and the largest lane of v.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline double smallest_lane(const Lanes& v) {
  double smallest = v[0];
  VDAR_UNROLL
  for (int b = 1; b < static_cast<int>(sizeof(Lanes) / sizeof(double)); ++b) {
    smallest = v[b] < smallest ? v[b] : smallest;
  }
  return smallest;
}

template <typename Lanes>
VDAR_ALWAYS_INLINE inline double largest_lane(const Lanes& v) {
  double largest = v[0];
  VDAR_UNROLL
  for (int b = 1; b < static_cast<int>(sizeof(Lanes) / sizeof(double)); ++b) {
    largest = v[b] > largest ? v[b] : largest;
  }
  return largest;
}

// The bound that a step of the stencil compares its offset with.
enum StepMask { kMaskStarts, kMaskEnds };

// Step k of the stencil for a group of windows, whose first and last
// offsets from their indices are starts[] and ends[]: each lane adds x at
// offset k from its index where k lies in its window, +0.0 elsewhere.
// Every window holds its own index, so every start is <= 0 <= every end:
// a step k < 0 lies before every end and is masked by the starts alone
// (kMaskStarts), and a step k > 0 after every start, masked by the ends
// alone (kMaskEnds).
template <typename Lanes, StepMask kMask>
VDAR_ALWAYS_INLINE inline void add_masked_step(const double* centre, int k,
                                               const double* starts,
                                               const double* ends,
                                               Lanes* lanes) {
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  typedef long long Bits __attribute__((vector_size(sizeof(Lanes))));
  const Lanes offset = Lanes{} + static_cast<double>(k);
  VDAR_UNROLL
  for (int q = 0; q < kStencilVectors; ++q) {
    Lanes values;
    Lanes bound;
    std::memcpy(&values, centre + k + kWidth * q, sizeof values);
    std::memcpy(&bound, (kMask == kMaskStarts ? starts : ends) + kWidth * q,
                sizeof bound);
    const Bits inside =
        kMask == kMaskStarts ? offset >= bound : offset <= bound;
    lanes[q] += reinterpret_cast<Lanes>(
        reinterpret_cast<Bits>(values) & inside);
  }
}

// The means of windows from .. to - 1 of a batch (to - from a multiple of
// the group), from the windows' offsets. Each sum is divided by its
// window's length, end - start + 1 computed in doubles (small integers,
// exact): the one correctly rounded division of the definition. The
// divisions of a group overlap the additions of the next.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline void average_stencil_in(const double* x, int first,
                                                  int from, int to,
                                                  const double* start_offset,
                                                  const double* end_offset,
                                                  double* means) {
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  constexpr int kGroup = stencil_width<Lanes>();
  for (int j = from; j + kGroup <= to; j += kGroup) {
    const double* starts = start_offset + j;
    const double* ends = end_offset + j;
    Lanes lanes[kStencilVectors];
    Lanes earliest;
    Lanes latest_start;
    Lanes earliest_end;
    Lanes latest;
    std::memcpy(&earliest, starts, sizeof earliest);
    std::memcpy(&earliest_end, ends, sizeof earliest_end);
    latest_start = earliest;
    latest = earliest_end;
    VDAR_UNROLL
    for (int q = 0; q < kStencilVectors; ++q) {
      Lanes start;
      Lanes end;
      std::memcpy(&start, starts + kWidth * q, sizeof start);
      std::memcpy(&end, ends + kWidth * q, sizeof end);
      earliest = start < earliest ? start : earliest;
      latest_start = start > latest_start ? start : latest_start;
      earliest_end = end < earliest_end ? end : earliest_end;
      latest = end > latest ? end : latest;
      lanes[q] = Lanes{};  // +0.0
    }
    const int first_k = static_cast<int>(smallest_lane(earliest));
    const int all_started = static_cast<int>(largest_lane(latest_start));
    const int none_ended = static_cast<int>(smallest_lane(earliest_end));
    const int last_k = static_cast<int>(largest_lane(latest));
    // Steps before first_k or after last_k would add +0.0 in every lane:
    // they are left out. Steps from all_started to none_ended (which
    // include 0) lie inside every window and add without a mask; those
    // before are masked by the starts, those after by the ends.
    const double* centre = x + first + j;
    int k = first_k;
    for (; k < all_started; ++k) {
      add_masked_step<Lanes, kMaskStarts>(centre, k, starts, ends, lanes);
    }
    for (; k <= none_ended; ++k) {
      VDAR_UNROLL
      for (int q = 0; q < kStencilVectors; ++q) {
        Lanes values;
        std::memcpy(&values, centre + k + kWidth * q, sizeof values);
        lanes[q] += values;
      }
    }
    for (; k <= last_k; ++k) {
      add_masked_step<Lanes, kMaskEnds>(centre, k, starts, ends, lanes);
    }
    VDAR_UNROLL
    for (int q = 0; q < kStencilVectors; ++q) {
      Lanes start;
      Lanes end;
      std::memcpy(&start, starts + kWidth * q, sizeof start);
      std::memcpy(&end, ends + kWidth * q, sizeof end);
      const Lanes mean = lanes[q] / (end - start + 1.0);
      std::memcpy(means + j + kWidth * q, &mean, sizeof mean);
    }
  }
}

// x[first + lo] + ... + x[first + hi], from +0.0 in increasing order.
inline double fresh_sum(const double* x, int first, int lo, int hi) {
  double sum = 0.0;
  for (int k = first + lo; k <= first + hi; ++k) sum += x[k];
  return sum;
}

// The means of a batch's windows: those whose stencils lie inside x by the
// stencil, a group at a time; the rest (near the series' ends, and a
// batch's last few) by a fresh in-order sum each, divided by its length.
// Both add x[lo] .. x[hi] from +0.0 in order and divide once.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline void average_batch_by_stencil(
    const double* x, int n, int first, int count, int reach, const int* lo,
    const int* hi, const int* length, double* means) {
  // Window j's stencil reads x[first + j + 1 - reach .. first + j + reach
  // - 1]; those of from .. to - 1 all lie inside x.
  const int from = min_int(count, max_int(0, reach - 1 - first));
  const int to = max_int(from, min_int(count, n - reach - first + 1));
  constexpr int kGroup = stencil_width<Lanes>();
  const int vector_to = from + (to - from) / kGroup * kGroup;
  // Each window's first and last offsets from its index, as the doubles
  // that the stencil's steps are compared with (small integers, exact).
  double start_offset[kBatch];
  double end_offset[kBatch];
  for (int j = 0; j < kBatch; ++j) {
    start_offset[j] = static_cast<double>(lo[j] - j);
    end_offset[j] = static_cast<double>(hi[j] - j);
  }
  average_stencil_in<Lanes>(x, first, from, vector_to, start_offset,
                            end_offset, means);
  for (int j = 0; j < from; ++j) {
    means[j] = fresh_sum(x, first, lo[j], hi[j]) /
               static_cast<double>(length[j]);
  }
  for (int j = vector_to; j < count; ++j) {
    means[j] = fresh_sum(x, first, lo[j], hi[j]) /
               static_cast<double>(length[j]);
  }
}

// Windows w .. end - 1 of the batch at first, all starting at
// first + lo[w]: one running sum, carried over from earlier windows when
// they had the same start and ended no later.
VDAR_ALWAYS_INLINE inline void sum_shared_start(const double* x, int first,
                                                const int* lo, const int* hi,
                                                int w, int end,
                                                WindowSweep* sweep,
                                                double* sums,
                                                InterruptBudget* budget) {
  for (; w < end; ++w) {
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

// The windows of a batch cut into groups of consecutive windows whose
// starts lie within kGroupLanes of the group's first start: a group with one
// start is one running sum, any other is summed in lanes.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline void sum_batch_by_groups(
    const double* x, int n, const PaddedEnd& end, int first, int count,
    const int* lo, const int* hi, const int* length, WindowSweep* sweep,
    double* sums, InterruptBudget* budget) {
  for (int w = 0; w < count;) {
    Group group = {w, w, lo[w], first + lo[w], 0, n};
    // Starts in start .. start + kGroupLanes - 1, compared as unsigned so that
    // a start below start would fail too.
    while (group.end < count &&
           static_cast<unsigned>(lo[group.end] - group.start) < kGroupLanes) {
      group.steps = max_int(group.steps, length[group.end]);
      group.shortest = min_int(group.shortest, length[group.end]);
      ++group.end;
    }
    if (lo[group.end - 1] == group.start) {
      sum_shared_start(x, first, lo, hi, w, group.end, sweep, sums, budget);
    } else {
      sum_group_in<Lanes>(x, n, end, group, lo, length, sums, budget);
    }
    w = group.end;
  }
}

// sums[w] / length[w] for w < count, a vector of divisions at a time where
// the compiler has vector lanes: each is the one correctly rounded IEEE
// division of the definition.
template <typename Lanes>
VDAR_ALWAYS_INLINE inline void divide_by_lengths(double* sums,
                                                 const int* length,
                                                 int count) {
  int w = 0;
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  for (; w + kWidth <= count; w += kWidth) {
    Lanes lengths;
    Lanes values;
    VDAR_UNROLL
    for (int b = 0; b < kWidth; ++b) {
      lengths[b] = static_cast<double>(length[w + b]);
    }
    std::memcpy(&values, sums + w, sizeof values);
    values /= lengths;
    std::memcpy(sums + w, &values, sizeof values);
  }
  for (; w < count; ++w) sums[w] = sums[w] / static_cast<double>(length[w]);
}

template <typename Lanes>
VDAR_ALWAYS_INLINE inline void average_windows_in(const double* x, int n,
                                                  int max_half_width,
                                                  const int* h, double* out,
                                                  int begin, int end,
                                                  bool by_stencil,
                                                  WindowSweep* sweep,
                                                  InterruptBudget* budget) {
  const PaddedEnd padded = make_padded_end(x, n);
  const int reach = max_int(max_half_width, 0);
  int lo[kBatch];
  int hi[kBatch];
  int length[kBatch];
  for (int first = begin; first < end;) {
    const int count = min_int(kBatch, end - first);
    prepare_windows<Lanes>(n, reach, h, first, count, sweep, lo, hi,
                           length, budget);
    double* sums = out + first;
    if (by_stencil) {
      average_batch_by_stencil<Lanes>(x, n, first, count, reach, lo, hi,
                                      length, sums);
      spend(budget, wide(count) * (2 * reach));
    } else {
      sum_batch_by_groups<Lanes>(x, n, padded, first, count, lo, hi, length,
                                 sweep, sums, budget);
      divide_by_lengths<Lanes>(sums, length, count);
      spend(budget, count);
    }
    first += count;
  }
}

#if VDAR_AVX2
// The same steps, four lanes to a vector (and eight ints to one for the
// windows' bounds) where the processor has AVX2.
__attribute__((target("avx2"))) void average_windows_avx2(
    const double* x, int n, int max_half_width, const int* h, double* out,
    int begin, int end, bool by_stencil, WindowSweep* sweep,
    InterruptBudget* budget) {
  average_windows_in<Quad>(x, n, max_half_width, h, out, begin, end,
                           by_stencil, sweep, budget);
}
#endif

#if VDAR_AVX512
// And eight lanes to a vector where the processor has AVX-512 (its
// instruction set includes AVX2's, which the run scans use).
__attribute__((target(VDAR_AVX512_TARGET))) void average_windows_avx512(
    const double* x, int n, int max_half_width, const int* h, double* out,
    int begin, int end, bool by_stencil, WindowSweep* sweep,
    InterruptBudget* budget) {
  average_windows_in<Octo>(x, n, max_half_width, h, out, begin, end,
                           by_stencil, sweep, budget);
}
#endif

}  // namespace

// Step 3: widen each window along runs of growing half-widths, then take
// the mean. At max_half_width = 2 every window follows from h at its index
// and at the two beside it (narrow_window_means.cpp). Otherwise, where
// the router chooses the stencil, every window is summed by the masked
// stencil around its index. Elsewhere the windows
// of a batch are cut into groups of consecutive windows whose starts lie
// within kGroupLanes of the group's first start; a group with one start is one
// running sum, any other is summed in lanes, and identical consecutive
// windows read the same lane at the same step, so they share one sum and
// get the same mean.
// Every window's sum is thus an in-order sum of exactly its elements from
// +0.0, and its mean one division by its count, as for a fresh sum. The
// runs come from the scans above: no scan needs a buffer of its own.
WindowSweep start_window_sweep() {
  // run_start(0) = 1 seeds the first batch; no run end scanned, no sum.
  WindowSweep sweep = {1, 0, 0, -1, 0.0};
  return sweep;
}

void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, double* out, int begin, int end,
                        const Paths& paths, WindowSweep* sweep,
                        InterruptBudget* budget) {
  if (begin >= end) return;
  if (paths.means == MeansPath::kNarrow) {
    average_narrow_windows(x, n, h, out, begin, end, paths.avx2, budget);
    return;
  }
  const bool by_stencil = paths.means == MeansPath::kStencil;
#if VDAR_AVX512
  if (paths.avx512) {
    average_windows_avx512(x, n, max_half_width, h, out, begin, end,
                           by_stencil, sweep, budget);
    return;
  }
#endif
#if VDAR_AVX2
  if (paths.avx2) {
    average_windows_avx2(x, n, max_half_width, h, out, begin, end,
                         by_stencil, sweep, budget);
    return;
  }
#endif
  average_windows_in<Pair>(x, n, max_half_width, h, out, begin, end,
                           by_stencil, sweep, budget);
}

}  // namespace vdar

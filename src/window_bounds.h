// The bounds of step 3's windows (window_means.cpp, which alone includes
// this file): every window widened along runs of growing half-widths, lo
// and hi of each index found by two scans over each batch.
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
// these orders make the sharing complete (group_means.h); the bits do not
// depend on them.
#ifndef VDAR_WINDOW_BOUNDS_H
#define VDAR_WINDOW_BOUNDS_H

#include "window_steps.h"

#include <climits>

#if VDAR_AVX2
#include <immintrin.h>
#endif

namespace vdar {

namespace {

// Indices whose windows are prepared together (stack arrays of this size).
constexpr int kBatch = 256;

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

}  // namespace

}  // namespace vdar

#endif

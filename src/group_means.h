// The window means of step 3 in groups of windows with nearby starts
// (window_means.cpp, which alone includes this file; the bounds are those
// of window_bounds.h, whose last paragraph gives why windows that share a
// start come one after another with growing ends).
#ifndef VDAR_GROUP_MEANS_H
#define VDAR_GROUP_MEANS_H

#include "window_bounds.h"

#include <cstring>

namespace vdar {

namespace {

// Consecutive starts summed side by side in a group.
constexpr int kGroupLanes = 16;
// Steps of the side-by-side sums whose values are kept at once.
constexpr int kKeptSteps = 64;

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

}  // namespace

}  // namespace vdar

#endif

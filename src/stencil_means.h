// The window means of step 3 by the masked stencil around each index
// (window_means.cpp, which alone includes this file; the bounds are those
// of window_bounds.h).
#ifndef VDAR_STENCIL_MEANS_H
#define VDAR_STENCIL_MEANS_H

#include "window_bounds.h"

#include <cstring>

namespace vdar {

namespace {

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

}  // namespace

}  // namespace vdar

#endif

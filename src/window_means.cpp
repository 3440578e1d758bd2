// Step 3 of the smoother: every window widened along runs of growing
// half-widths (window_bounds.h), then averaged, by the masked stencil
// (stencil_means.h) or in groups of windows with nearby starts
// (group_means.h), as the router chooses, with vectors of the lanes the
// processor has. Each of those files gives the argument for its bits.
#include "window_steps.h"

#include <cstring>

#include "group_means.h"
#include "stencil_means.h"
#include "window_bounds.h"

namespace vdar {

namespace {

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
// runs come from the scans of window_bounds.h: no scan needs a buffer of
// its own.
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
    average_narrow_windows(x, n, h, out, begin, end, paths, budget);
    return;
  }
  if (paths.means == MeansPath::kShort) {
    average_short_windows(x, n, max_half_width, h, out, begin, end, paths,
                          budget);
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

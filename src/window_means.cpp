// Step 3 of the smoother: every window widened along runs of growing
// half-widths, then averaged.
#include "window_steps.h"

namespace vdar {

// Number of consecutive steps k < reach, moving away from centre in
// direction step (-1 or +1), over which the half-width grows strictly.
// runs[k] records the change at step k: h[i-k] - h[i-k-1] on the left
// (negative while growing), h[i+k+1] - h[i+k] on the right (positive while
// growing). Half-widths are >= 1, so every difference fits in an int.
namespace {

int run_extent(const int* h, int centre, int reach, int step, int* runs) {
  int k = 0;
  for (; k < reach; ++k) {
    const int near = h[centre + step * k];
    const int far = h[centre + step * (k + 1)];
    runs[k] = step < 0 ? near - far : far - near;
    const bool grows = step < 0 ? runs[k] < 0 : runs[k] > 0;
    if (!grows) break;
  }
  return k;
}

// The window of index i after widening along runs of growing half-widths.
WindowBounds extended_window(int n, int max_half_width, const int* h, int i,
                             int* left_runs, int* right_runs) {
  const int left_reach = min_int(i, max_half_width);
  const int left_run =
      left_reach > 0 ? run_extent(h, i, left_reach, -1, left_runs) : 0;
  const int left_width = max_int(h[i], min_int(left_run + 1, left_reach));

  const int right_reach = min_int(n - 1 - i, max_half_width);
  const int right_run =
      right_reach > 0 ? run_extent(h, i, right_reach, +1, right_runs) : 0;
  const int right_width = max_int(h[i], min_int(right_run + 1, right_reach));

  WindowBounds w;
  w.lo = window_bounds(i, left_width, n).lo;
  w.hi = window_bounds(i, right_width, n).hi;
  return w;
}

constexpr int kSumPairs = 8;
constexpr int kSumLanes = 2 * kSumPairs;

}  // namespace

// Step 3: widen each window along runs of growing half-widths, then take
// the mean: the window's elements summed from +0.0 in increasing index
// order, divided once by their count.
//
// Each mean is its own in-order sum, so kSumLanes of them run side by side:
// every lane still adds its own elements left to right, and the processor
// overlaps the independent additions without changing a rounding. Runs of
// consecutive indices with the same window share one sum.
void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, int* left_runs, int* right_runs,
                        double* out, InterruptBudget* budget) {
  int previous_lo = -1;
  int previous_hi = -1;
  int i = 0;
  while (i < n) {
    // Gather up to kSumLanes distinct windows; lane b serves the indices
    // first[b] .. first[b+1] - 1.
    int lo[kSumLanes];
    int length[kSumLanes];
    int first[kSumLanes + 1];
    int lanes = 0;
    int j = i;
    for (; j < n && lanes < kSumLanes; ++j) {
      const WindowBounds w =
          extended_window(n, max_half_width, h, j, left_runs, right_runs);
      const bool repeats = w.lo == previous_lo && w.hi == previous_hi;
      previous_lo = w.lo;
      previous_hi = w.hi;
      if (!repeats) {
        lo[lanes] = w.lo;
        length[lanes] = w.hi - w.lo + 1;
        first[lanes] = j;
        ++lanes;
      } else if (lanes == 0) {
        out[j] = out[j - 1];
      }
    }
    first[lanes] = j;
    if (lanes == 0) {
      spend(budget, j - i);
      i = j;
      continue;
    }

    // Unused lanes repeat lane 0, keeping the inner loop uniform.
    const double* start[kSumLanes];
    int common = length[0];
    for (int b = 0; b < kSumLanes; ++b) {
      start[b] = x + lo[b < lanes ? b : 0];
      if (b < lanes) common = min_int(common, length[b]);
    }
    double sums[kSumLanes];
    bool consecutive = lanes == kSumLanes;
    for (int b = 1; b < kSumLanes; ++b) consecutive &= lo[b] == lo[0] + b;
    if (consecutive) {
      // Windows that start at consecutive indices read one contiguous
      // stretch: lane b adds base[k + b], two lanes per vector load.
      const double* base = x + lo[0];
      Pair pairs[kSumPairs];
      for (int q = 0; q < kSumPairs; ++q) pairs[q] = pair_of(0.0);
      for (int k = 0; k < common; ++k) {
        VDAR_UNROLL
        for (int q = 0; q < kSumPairs; ++q) pairs[q] += load_pair(base + k + 2 * q);
      }
      std::memcpy(sums, pairs, sizeof sums);
    } else {
      for (int b = 0; b < kSumLanes; ++b) sums[b] = 0.0;
      for (int k = 0; k < common; ++k) {
        VDAR_UNROLL
        for (int b = 0; b < kSumLanes; ++b) sums[b] += start[b][k];
      }
    }
    wide work = 0;
    for (int b = 0; b < lanes; ++b) {
      work += length[b];
      for (int k = common; k < length[b]; ++k) sums[b] += start[b][k];
      const double mean = sums[b] / static_cast<double>(length[b]);
      for (int t = first[b]; t < first[b + 1]; ++t) out[t] = mean;
    }
    spend(budget, work + (j - i));
    i = j;
  }
}

}  // namespace vdar

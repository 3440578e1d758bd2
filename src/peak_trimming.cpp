// Step 2 of the smoother: isolated peaks of the series lose some width.
#include "window_steps.h"

namespace vdar {

namespace {

// Indices trimmed between two charges of the interrupt budget.
constexpr int kTrimStretch = 1 << 16;

}  // namespace

// Step 2: lower the half-width of isolated peaks, in place and left to
// right. Two neighbouring indices cannot both be peaks of x (one would need
// x[c] > x[c + 1], the other x[c + 1] > x[c]), so updating in place gives
// the same result as updating from the values before the step: the lowered
// h[c - 1] read at c belongs to an index that is no peak of x when c is one.
// The comparisons are those of the definition (a NaN compares false, so a
// NaN neighbour makes the other neighbour the larger one); the update is a
// selection rather than a branch, because on rough data peaks come at
// random.
void trim_peaks(const double* x, int n, int* h, InterruptBudget* budget) {
  for (int stretch = 1; stretch < n - 1;) {
    const int stop =
        static_cast<int>(min_wide(n - 1, wide(stretch) + kTrimStretch));
    for (int c = stretch; c < stop; ++c) {
      const double x_max = x[c - 1] > x[c + 1] ? x[c - 1] : x[c + 1];
      const int h_max = h[c - 1] > h[c + 1] ? h[c - 1] : h[c + 1];
      const bool peak = (x[c] > x_max) & (h[c] > h_max);
      const int lowered = h[c] > 3 ? h[c] - 2 : 1;
      h[c] = peak ? lowered : h[c];
    }
    spend(budget, stop - stretch);
    stretch = stop;
  }
}

}  // namespace vdar

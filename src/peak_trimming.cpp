// Step 2 of the smoother: isolated peaks of the series lose some width.
#include "window_steps.h"

namespace vdar {

namespace {

// Indices trimmed between two charges of the interrupt budget.
constexpr int kTrimStretch = 1 << 16;

}  // namespace

// Step 2: lower the half-width of isolated peaks, in place and left to
// right. The definition reads h[c - 1] after index c - 1 has been updated;
// this loop reads the value from before, kept in a register, which breaks
// the chain from each store to the next index's load. Both give the same
// test: h[c - 1] was lowered only if c - 1 is a peak of x (x[c - 1] > x[c]),
// and then c is none (that needs x[c] > x[c - 1]), so its test fails
// whichever value of h[c - 1] it reads. The comparisons are those of the
// definition (a NaN compares false, so a NaN neighbour makes the other
// neighbour the larger one); the update is a selection rather than a
// branch, because on rough data peaks come at random.
void trim_peaks(const double* x, int n, int* h, InterruptBudget* budget) {
  if (n < 3) return;
  int before = h[0];  // h[c - 1] as it was before this step
  for (int stretch = 1; stretch < n - 1;) {
    const int stop =
        static_cast<int>(min_wide(n - 1, wide(stretch) + kTrimStretch));
    for (int c = stretch; c < stop; ++c) {
      const int here = h[c];
      const double x_max = x[c - 1] > x[c + 1] ? x[c - 1] : x[c + 1];
      const int h_max = before > h[c + 1] ? before : h[c + 1];
      const bool peak = (x[c] > x_max) & (here > h_max);
      // here - 2 when here > 3, else 1: here lowered by this drop.
      const int drop = here + 2 - max_int(here, 3);
      h[c] = here - (drop & -static_cast<int>(peak));
      before = here;
    }
    spend(budget, stop - stretch);
    stretch = stop;
  }
}

}  // namespace vdar

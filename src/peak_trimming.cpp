// Step 2 of the smoother: isolated peaks of the series lose some width.
#include "window_steps.h"

namespace vdar {

// Step 2: lower the half-width of isolated peaks, in place and left to
// right. Two neighbouring indices cannot both be peaks of x, so updating in
// place gives the same result as updating from the values before the step.
void trim_peaks(const double* x, int n, int* h, InterruptBudget* budget) {
  for (int c = 1; c + 1 < n; ++c) {
    const double x_max = x[c - 1] > x[c + 1] ? x[c - 1] : x[c + 1];
    const int h_max = h[c - 1] > h[c + 1] ? h[c - 1] : h[c + 1];
    if (x[c] > x_max && h[c] > h_max) h[c] = h[c] > 3 ? h[c] - 2 : 1;
  }
  spend(budget, n);
}

}  // namespace vdar

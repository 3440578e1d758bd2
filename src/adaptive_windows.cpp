// The smoother and the map: the total energy, the threshold, and the steps
// of window_steps.h in order.
//
// Every result here equals, bit for bit, that of the straightforward method
// which sums each tested window afresh (the tests keep it as their oracle).
// The faster methods of the steps either perform the same floating-point
// additions in the same order, only once where the straightforward method
// repeats them, or decide a comparison by other arithmetic only where an
// error bound proves its outcome; each step's file gives its argument.
#include "window_steps.h"

#include <cstddef>

namespace vdar {

namespace {

// energy plus the energy of a series of n elements: the squared differences
// of k = 0 .. n - 2 added to it in increasing order, one dependent chain of
// additions (from energy = +0.0 for a whole series; column after column for
// a matrix). h[0 .. n - 1] is set to 1 in the same loop, work that is
// independent of the chain and so runs in its shadow.
double add_energy_setting_ones(const double* x, int n, int* h,
                               double energy) {
  for (int k = 0; k + 1 < n; ++k) {
    energy += squared_difference(x, k);
    h[k] = 1;
  }
  if (n >= 1) h[n - 1] = 1;
  return energy;
}

}  // namespace

void smooth_series(const double* x, int n, double tolerance,
                   int max_half_width, int* h, double* out,
                   InterruptCheck check_interrupt) {
  InterruptBudget budget = make_interrupt_budget(check_interrupt);
  const double threshold = add_energy_setting_ones(x, n, h, 0.0) * tolerance;
  if (n == 0) return;
  spend(&budget, n);
  // out is free until the means are written: it holds the prefix sums.
  grow_half_widths(x, n, threshold, max_half_width, h, out, &budget);
  trim_peaks(x, n, h, &budget);
  extend_and_average(x, n, max_half_width, h, out, &budget);
}

// The map searches each element's largest passing half-width. Window
// energies never decrease with the half-width (a larger window sums a
// superset of the terms in the same order, and rounding is monotone), so
// the largest passing half-width is the last one passed on the way up
// before the first failure: the first step of the smoother, run on each
// column with the matrix's threshold.
void column_half_widths(const double* x, int nr, int nc, double tolerance,
                        int max_half_width, int* widths,
                        double* column_prefix,
                        InterruptCheck check_interrupt) {
  InterruptBudget budget = make_interrupt_budget(check_interrupt);
  // One accumulator over all columns, top to bottom, column after column;
  // no difference is taken across a column boundary.
  double energy = 0.0;
  for (int c = 0; c < nc; ++c) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(c) * nr;
    energy = add_energy_setting_ones(x + offset, nr, widths + offset, energy);
    spend(&budget, nr);
  }
  const double threshold = energy * tolerance;
  for (int c = 0; c < nc; ++c) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(c) * nr;
    grow_half_widths(x + offset, nr, threshold, max_half_width,
                     widths + offset, column_prefix, &budget);
  }
}

}  // namespace vdar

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

// The smoother's later steps, run behind the search: after each stretch of
// the search, the centres it has settled are trimmed and averaged as far
// as they can be, while their data are still in the cache. Each step is
// run on consecutive stretches of indices in order, which gives the same
// bits as one run over the whole series (see the steps).
struct Pipeline {
  const double* x;
  int n;
  int max_half_width;
  int* h;
  double* out;
  int means_limit;   // out[means_limit ..] is the search's scratch
  int trimmed_end;   // centres 1 .. trimmed_end - 1 are trimmed
  int averaged_end;  // out[0 .. averaged_end - 1] are written
  Paths paths;
  WindowSweep sweep;
  InterruptBudget* budget;
};

// Trimming centre c reads h[c + 1] as the search left it, so the centres
// below searched_end - 1 can be trimmed; then h is final below
// trimmed_end, and everywhere once the search has ended. The means of
// index i read the final h up to i + max(M, 0), and write out[i], which
// must lie below the search's scratch.
void follow_search(Pipeline* p, int searched_end) {
  const int trim_end = min_int(searched_end - 1, p->n - 1);
  if (trim_end > p->trimmed_end) {
    trim_peaks(p->x, p->h, p->trimmed_end, trim_end, p->paths,
               p->budget);
    p->trimmed_end = trim_end;
  }
  const wide reach = max_int(p->max_half_width, 0);
  const wide readable_end =
      searched_end >= p->n ? p->n : wide(p->trimmed_end) - reach;
  const int means_end =
      static_cast<int>(min_wide(readable_end, p->means_limit));
  if (means_end > p->averaged_end) {
    extend_and_average(p->x, p->n, p->max_half_width, p->h, p->out,
                       p->averaged_end, means_end, p->paths, &p->sweep,
                       p->budget);
    p->averaged_end = means_end;
  }
}

}  // namespace

void smooth_series(const double* x, int n, double tolerance,
                   int max_half_width, int* h, double* out,
                   double* compensation_scratch,
                   InterruptCheck check_interrupt) {
  InterruptBudget budget = make_interrupt_budget(check_interrupt);
  const double threshold = add_energy_setting_ones(x, n, h, 0.0) * tolerance;
  if (n == 0) return;
  spend(&budget, n);
  // out is free until the means are written: its end holds the search's
  // prefix sums while the means fill its start.
  const SearchPlan plan = plan_search(n, threshold, max_half_width, &budget);
  Pipeline pipeline = {x, n, max_half_width, h, out,
                       n - search_scratch_size(plan), 1, 0,
                       choose_paths(n, max_half_width), start_window_sweep(),
                       &budget};
  for (int k = 0; k < plan.stretches; ++k) {
    search_stretch(x, plan, k, h, out, compensation_scratch, &budget);
    follow_search(&pipeline, stretch_end(plan, k));
  }
  pipeline.means_limit = n;
  follow_search(&pipeline, n);
}

// The map searches each element's largest passing half-width. Window
// energies never decrease with the half-width (a larger window sums a
// superset of the terms in the same order, and rounding is monotone), so
// the largest passing half-width is the last one passed on the way up
// before the first failure: the first step of the smoother, run on each
// column with the matrix's threshold.
void column_half_widths(const double* x, int nr, int nc, double tolerance,
                        int max_half_width, int* widths,
                        double* column_scratch, double* compensation_scratch,
                        InterruptCheck check_interrupt) {
  InterruptBudget budget = make_interrupt_budget(check_interrupt);
  // A matrix of no rows has no element to map, however many columns it has.
  if (nr == 0) return;
  // One accumulator over all columns, top to bottom, column after column;
  // no difference is taken across a column boundary. Each column counts
  // one unit of work beyond its elements, so that a matrix of many short
  // columns still reaches the interrupt checks.
  double energy = 0.0;
  for (int c = 0; c < nc; ++c) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(c) * nr;
    energy = add_energy_setting_ones(x + offset, nr, widths + offset, energy);
    spend(&budget, wide(nr) + 1);
  }
  const double threshold = energy * tolerance;
  for (int c = 0; c < nc; ++c) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(c) * nr;
    grow_half_widths(x + offset, nr, threshold, max_half_width,
                     widths + offset, column_scratch, compensation_scratch,
                     &budget);
    spend(&budget, 1);
  }
}

}  // namespace vdar

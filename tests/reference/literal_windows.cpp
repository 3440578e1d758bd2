// The straightforward methods: every tested window is summed afresh, the
// smoother searches half-widths upwards, the map searches downwards from
// max_half_width, and each later step reads the half-widths of the step
// before rather than updating them in place. Built by build-reference.R
// for the tests (shipped with them, never compiled into the package).
//
// window_bounds, the peak trimming and the run lengths are written here
// again, from the definitions, rather than shared with src/: an oracle is
// worth only what is independent of the code it checks.
#include "literal_rounding.h"

#include <cstddef>

#include "literal_windows.h"

namespace literal {

namespace {

bool passes_threshold(double energy, double threshold) {
  return energy <= threshold;
}

// Step 1: half-widths 2, 3, ... are tested in increasing order and the
// search stops at the first failure; grown[i] is the last half-width
// passed, or 1.
void grow_half_widths(const double* x, int n, double threshold,
                      int max_half_width, int* grown) {
  for (int i = 0; i < n; ++i) {
    grown[i] = 1;
    for (int w = 2; w <= max_half_width; ++w) {
      const WindowBounds b = window_bounds(i, w, n);
      if (!passes_threshold(difference_energy(x, b.lo, b.hi), threshold)) {
        break;
      }
      grown[i] = w;
      if (w == max_half_width) break;  // w + 1 would overflow at INT_MAX
    }
  }
}

// Step 2: an index above both neighbours, in x and in the grown
// half-widths, loses 2 of its half-width (down to 1). Every test reads
// the half-widths as step 1 left them.
void trim_peaks(const double* x, int n, const int* grown, int* h) {
  for (int c = 0; c < n; ++c) {
    h[c] = grown[c];
    if (c == 0 || c == n - 1) continue;
    const bool peak_of_x = x[c] > x[c - 1] && x[c] > x[c + 1];
    const bool peak_of_h = grown[c] > grown[c - 1] && grown[c] > grown[c + 1];
    if (peak_of_x && peak_of_h) h[c] = grown[c] > 3 ? grown[c] - 2 : 1;
  }
}

// Steps away from i, at most reach of them, over which the half-widths
// keep growing: h[i - k] > h[i - k + 1] for k = 1, 2, ... on the left
// (direction -1), h[i + k] > h[i + k - 1] on the right (direction +1).
int growing_run(const int* h, int i, int reach, int direction) {
  int steps = 0;
  while (steps < reach) {
    const int outer = h[i + direction * (steps + 1)];
    const int inner = h[i + direction * steps];
    if (!(outer > inner)) break;
    ++steps;
  }
  return steps;
}

int smaller(int a, int b) { return a < b ? a : b; }
int larger(int a, int b) { return a > b ? a : b; }

// Step 3: each side of the window of i is widened to one more than the
// run of growing half-widths on that side (within max_half_width and the
// series), never below h[i]; the mean is the window's elements summed
// from +0.0 in increasing index order, divided once by their count.
void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, double* out) {
  for (int i = 0; i < n; ++i) {
    const int left_reach = smaller(i, max_half_width);
    const int right_reach = smaller(n - 1 - i, max_half_width);
    const int left_width = larger(
        h[i], smaller(growing_run(h, i, left_reach, -1) + 1, left_reach));
    const int right_width = larger(
        h[i], smaller(growing_run(h, i, right_reach, +1) + 1, right_reach));
    const int lo = window_bounds(i, left_width, n).lo;
    const int hi = window_bounds(i, right_width, n).hi;
    double sum = 0.0;
    for (int k = lo; k <= hi; ++k) sum += x[k];
    out[i] = sum / static_cast<double>(hi - lo + 1);
  }
}

}  // namespace

WindowBounds window_bounds(int i, int w, int n) {
  // In 64 bits, i - w + 1 and i + w - 1 cannot overflow for any int w.
  const long long lo = static_cast<long long>(i) - w + 1;
  const long long hi = static_cast<long long>(i) + w - 1;
  WindowBounds b;
  b.lo = lo < 0 ? 0 : static_cast<int>(lo);
  b.hi = hi > n - 1 ? n - 1 : static_cast<int>(hi);
  return b;
}

double difference_energy(const double* x, int lo, int hi) {
  double energy = 0.0;
  for (int k = lo; k < hi; ++k) {
    const double d = x[k + 1] - x[k];
    const double square = d * d;
    energy += square;
  }
  return energy;
}

void smooth_series(const double* x, int n, double tolerance,
                   int max_half_width, int* grown, int* h, double* out) {
  if (n == 0) return;
  const double threshold = difference_energy(x, 0, n - 1) * tolerance;
  grow_half_widths(x, n, threshold, max_half_width, grown);
  smooth_grown(x, n, max_half_width, grown, h, out);
}

void smooth_grown(const double* x, int n, int max_half_width,
                  const int* grown, int* h, double* out) {
  trim_peaks(x, n, grown, h);
  extend_and_average(x, n, max_half_width, h, out);
}

void column_half_widths(const double* x, int nr, int nc, double tolerance,
                        int max_half_width, int* widths) {
  // One accumulator over all columns, top to bottom, column after column;
  // no difference is taken across a column boundary.
  double energy = 0.0;
  for (int c = 0; c < nc; ++c) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(c) * nr;
    for (int k = 0; k + 1 < nr; ++k) {
      const double d = x[offset + k + 1] - x[offset + k];
      const double square = d * d;
      energy += square;
    }
  }
  const double threshold = energy * tolerance;

  // The largest passing half-width, searched from the top.
  for (int c = 0; c < nc; ++c) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(c) * nr;
    for (int i = 0; i < nr; ++i) {
      widths[offset + i] = 1;
      for (int w = max_half_width; w >= 2; --w) {
        const WindowBounds b = window_bounds(i, w, nr);
        if (passes_threshold(difference_energy(x + offset, b.lo, b.hi),
                             threshold)) {
          widths[offset + i] = w;
          break;
        }
      }
    }
  }
}

}  // namespace literal

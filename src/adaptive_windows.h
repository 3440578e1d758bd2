// Adaptive windows: the numeric core of vdar.
//
// Plain functions over raw arrays. Nothing here calls R, throws, or
// allocates: every buffer is owned and sized by the caller.
//
// Numerics shared by every routine:
//  * the difference energy of x[lo..hi] is sum_{k=lo}^{hi-1} (x[k+1] - x[k])^2,
//    accumulated from +0.0 in increasing k, each square rounded to double
//    before it is added (no fused multiply-add, no reassociation);
//  * the threshold is T = E * tolerance, rounded once, where E is the energy
//    of the whole input;
//  * a window passes when its energy e satisfies e <= T (ordered IEEE
//    comparison: NaN never passes, -0.0 == +0.0).
#ifndef VDAR_ADAPTIVE_WINDOWS_H
#define VDAR_ADAPTIVE_WINDOWS_H

namespace vdar {

struct WindowBounds {
  int lo;
  int hi;
};

// Window of half-width w >= 1 centred at i in a series of n elements:
// lo = max(0, i - w + 1), hi = min(n - 1, i + w - 1). Defined for every
// int w >= 1 and 0 <= i < n without leaving the int range.
WindowBounds window_bounds(int i, int w, int n);

// Energy of x[lo..hi], summed afresh in increasing index order.
double difference_energy(const double* x, int lo, int hi);

bool passes_threshold(double energy, double threshold);

// Energy of a whole series of n elements.
double series_energy(const double* x, int n);

// Smooth x[0..n-1] into out[0..n-1]. h receives the final half-widths;
// left_runs and right_runs hold max_half_width + 2 ints each when
// max_half_width >= 1 (they are not touched otherwise).
void smooth_series(const double* x, int n, double tolerance,
                   int max_half_width, int* h, int* left_runs,
                   int* right_runs, double* out);

// The steps of smooth_series. grow_half_widths expects h set to 1 and uses
// prefix, n doubles, as scratch space.
void grow_half_widths(const double* x, int n, double threshold,
                      int max_half_width, int* h, double* prefix);
void trim_peaks(const double* x, int n, int* h);
int run_extent(const int* h, int centre, int reach, int step, int* runs);
void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, int* left_runs, int* right_runs,
                        double* out);

// For every element of the column-major nr x nc matrix x, the largest
// half-width <= max_half_width whose window within its column passes, or 1.
// column_prefix is scratch space of nr doubles.
void column_half_widths(const double* x, int nr, int nc, double tolerance,
                        int max_half_width, int* widths,
                        double* column_prefix);

}  // namespace vdar

#endif

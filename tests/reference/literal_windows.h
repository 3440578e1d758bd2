// The straightforward methods of vdar, kept as the oracle that the
// package's faster methods must match bit for bit. Plain functions over
// raw arrays, as the package's core is; literal_routines.cpp gives R the
// two routines literal_vdpg and literal_vdp2w, and the fuzzer in fuzz/
// calls these functions directly.
#ifndef VDAR_LITERAL_WINDOWS_H
#define VDAR_LITERAL_WINDOWS_H

namespace literal {

struct WindowBounds {
  int lo;
  int hi;
};

// The window of half-width w around index i, clipped to 0..n-1.
WindowBounds window_bounds(int i, int w, int n);

// sum_{k=lo}^{hi-1} (x[k+1] - x[k])^2, from +0.0 in increasing k.
double difference_energy(const double* x, int lo, int hi);

// The smoother: grown receives the half-widths of the search, h those
// after peak trimming, out the smoothed series (n elements each).
void smooth_series(const double* x, int n, double tolerance,
                   int max_half_width, int* grown, int* h, double* out);

// The smoother's steps after the search (peak trimming and the means),
// from the search's half-widths grown: for the fuzzer's long series, whose
// search it makes itself (the search above costs up to n M^2 additions).
void smooth_grown(const double* x, int n, int max_half_width,
                  const int* grown, int* h, double* out);

// The column half-width map of the column-major nr x nc matrix x.
void column_half_widths(const double* x, int nr, int nc, double tolerance,
                        int max_half_width, int* widths);

}  // namespace literal

#endif

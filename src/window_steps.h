// The steps of the smoother and of the map, each in the file named for it:
//   half_width_search.cpp  step 1, the largest passing half-width of every
//                          index (also the whole of the column map);
//   direct_search.cpp      step 1 for the shortest windows;
//   peak_trimming.cpp      step 2, isolated peaks lowered;
//   window_means.cpp       step 3, windows widened along runs and averaged.
// adaptive_windows.cpp runs them in order.
#ifndef VDAR_WINDOW_STEPS_H
#define VDAR_WINDOW_STEPS_H

#include "window_primitives.h"

namespace vdar {

// Told, as the search goes, that the half-widths of every centre below
// searched_end are final, so that the later steps can follow it while the
// data are still in the cache (report may be null).
struct SearchProgress {
  void (*report)(void* context, int searched_end);
  void* context;
};

inline void report_progress(const SearchProgress* progress, int searched_end) {
  if (progress != nullptr && progress->report != nullptr) {
    progress->report(progress->context, searched_end);
  }
}

// Step 1. h[0..n-1] set to 1 on entry; on return h[i] is the largest j <=
// max_half_width for which the windows of half-widths 2..j around i all
// pass the threshold, or 1. prefix is a buffer of n doubles of which the
// search uses the last search_scratch_size(n, max_half_width) only, and
// leaves the others alone.
void grow_half_widths(const double* x, int n, double threshold,
                      int max_half_width, int* h, double* prefix,
                      const SearchProgress* progress,
                      InterruptBudget* budget);
int search_scratch_size(int n, int max_half_width);

// The same for max_half_width 2 .. kWidestDirect, by summing every tested
// window afresh (direct_search.cpp); grow_half_widths hands those over.
constexpr int kWidestDirect = 4;
void grow_half_widths_directly(const double* x, int n, double threshold,
                               int max_half_width, int* h,
                               const SearchProgress* progress,
                               InterruptBudget* budget);

// Step 2 on the centres begin .. end - 1 of a series of n (1 <= begin,
// end <= n - 1), after those before begin: reads x[begin - 1 .. end] and
// h[begin - 1 .. end].
void trim_peaks(const double* x, int* h, int begin, int end,
                InterruptBudget* budget);

// Step 3 on the indices begin .. end - 1, after those before begin, with
// the state carried from one call to the next: reads h from begin - 1 and
// no further than end - 1 + max(max_half_width, 0) (within 0 .. n - 1),
// and writes out[begin .. end - 1].
struct WindowSweep {
  int run_start;    // run_start of the last index prepared
  int scanned_end;  // run end of the last block's last index, capped
  // A running sum x[sum_lo] + ... + x[sum_hi] from +0.0, kept for windows
  // that share a start across groups and blocks (sum_hi < sum_lo: none).
  int sum_lo;
  int sum_hi;
  double sum;
};
WindowSweep start_window_sweep();
void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, double* out, int begin, int end,
                        WindowSweep* sweep, InterruptBudget* budget);

}  // namespace vdar

#endif

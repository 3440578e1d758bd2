// The steps of the smoother and of the map, each in the file named for it:
//   half_width_search.cpp  step 1, the largest passing half-width of every
//                          index (also the whole of the column map);
//   peak_trimming.cpp      step 2, isolated peaks lowered;
//   window_means.cpp       step 3, windows widened along runs and averaged.
// adaptive_windows.cpp runs them in order.
#ifndef VDAR_WINDOW_STEPS_H
#define VDAR_WINDOW_STEPS_H

#include "window_primitives.h"

namespace vdar {

// h[0..n-1] set to 1 on entry; on return h[i] is the largest j <=
// max_half_width for which the windows of half-widths 2..j around i all
// pass the threshold, or 1. prefix is scratch space of n doubles.
void grow_half_widths(const double* x, int n, double threshold,
                      int max_half_width, int* h, double* prefix,
                      InterruptBudget* budget);

void trim_peaks(const double* x, int n, int* h, InterruptBudget* budget);

void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, double* out, InterruptBudget* budget);

}  // namespace vdar

#endif

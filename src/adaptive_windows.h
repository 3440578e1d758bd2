// Adaptive windows: the numeric core of vdar, as the entry points call it.
//
// Plain functions over raw arrays. Nothing in the core calls R, throws, or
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

// Called by the core between stretches of about a millisecond's work, where
// the caller may end the computation: R's entry points pass a function that
// calls R_CheckUserInterrupt(), which does not return when the user has
// interrupted. Nothing the core holds then needs releasing: every buffer
// belongs to the caller and no object with a destructor is alive. May be
// null (no checks).
typedef void (*InterruptCheck)();

// The doubles of the second scratch buffer that a series of n values
// (a column of n rows) takes at max_half_width: at most n where the search
// keeps compensated prefixes, which wide windows need to stay fast, else 0.
int compensation_scratch_size(int n, int max_half_width);

// Smooth x[0..n-1] into out[0..n-1]. h receives the final half-widths.
// compensation_scratch holds compensation_scratch_size(n, max_half_width)
// doubles, or is null (the same results, more slowly at wide windows).
void smooth_series(const double* x, int n, double tolerance,
                   int max_half_width, int* h, double* out,
                   double* compensation_scratch,
                   InterruptCheck check_interrupt);

// For every element of the column-major nr x nc matrix x, the largest
// half-width <= max_half_width whose window within its column passes, or 1.
// column_scratch is scratch space of nr doubles; compensation_scratch of
// compensation_scratch_size(nr, max_half_width), or null.
void column_half_widths(const double* x, int nr, int nc, double tolerance,
                        int max_half_width, int* widths,
                        double* column_scratch, double* compensation_scratch,
                        InterruptCheck check_interrupt);

}  // namespace vdar

#endif

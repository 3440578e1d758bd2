// Step 2 of the smoother: isolated peaks of the series lose some width.
#include "window_steps.h"

#include <cstring>

namespace vdar {

namespace {

// Centres trimmed from one unmodified copy of h, into a stack buffer.
constexpr int kTrimBatch = 256;

// The new half-widths of centres first .. first + count - 1, into
// lowered[0 .. count - 1], all read from h as it is on entry. The
// comparisons are those of the definition (a NaN compares false, so a NaN
// neighbour makes the other neighbour the larger one); the update is a
// selection rather than a branch, because on rough data peaks come at
// random. With count a constant the iterations are independent and of a
// fixed number, which the compiler turns into vector instructions.
VDAR_ALWAYS_INLINE inline void trimmed_batch(const double* x, const int* h,
                                             int first, int count,
                                             int* lowered) {
  for (int j = 0; j < count; ++j) {
    const int c = first + j;
    const int here = h[c];
    const double x_max = x[c - 1] > x[c + 1] ? x[c - 1] : x[c + 1];
    const int h_max = h[c - 1] > h[c + 1] ? h[c - 1] : h[c + 1];
    const bool peak = (x[c] > x_max) & (here > h_max);
    // here - 2 when here > 3, else 1: here lowered by this drop.
    const int drop = here + 2 - max_int(here, 3);
    lowered[j] = here - (drop & -static_cast<int>(peak));
  }
}

// The stretch begin .. end - 1, a batch at a time (see trim_peaks below).
VDAR_ALWAYS_INLINE inline void trim_stretch(const double* x, int* h,
                                            int begin, int end,
                                            InterruptBudget* budget) {
  int lowered[kTrimBatch];
  int first = begin;
  int since_charge = 0;
  for (; first + kTrimBatch <= end; first += kTrimBatch) {
    trimmed_batch(x, h, first, kTrimBatch, lowered);
    std::memcpy(h + first, lowered, sizeof lowered);
    since_charge += kTrimBatch;
    if (since_charge >= (1 << 16)) {
      spend(budget, since_charge);
      since_charge = 0;
    }
  }
  const int rest = end - first;
  if (rest > 0) {
    trimmed_batch(x, h, first, rest, lowered);
    std::memcpy(h + first, lowered,
                sizeof(int) * static_cast<unsigned>(rest));
  }
  spend(budget, since_charge + max_int(rest, 0));
}

#if VDAR_AVX2
// The same, with AVX2's wider vectors where the processor has them: the
// comparisons and selections of each centre are the same.
__attribute__((target("avx2"))) void trim_stretch_avx2(
    const double* x, int* h, int begin, int end, InterruptBudget* budget) {
  trim_stretch(x, h, begin, end, budget);
}
#endif

#if VDAR_AVX512
// And AVX-512's, eight centres to a vector.
__attribute__((target(VDAR_AVX512_TARGET))) void trim_stretch_avx512(
    const double* x, int* h, int begin, int end, InterruptBudget* budget) {
  trim_stretch(x, h, begin, end, budget);
}
#endif

}  // namespace

// Step 2: lower the half-width of isolated peaks, in place and left to
// right. The definition reads h[c - 1] after index c - 1 has been updated
// and h[c + 1] before its update. Called on consecutive stretches of
// centres in order, it keeps both: h[begin - 1] was updated by the call
// before, and h[end] is not yet. Each call computes a batch of centres
// from h as it was before the batch, then writes the batch back: h[c + 1]
// is read before its update, as defined, while h[c - 1] is read before its
// update too, except at a batch's first centre, which reads it after.
// Both give the same test: h[c - 1] was lowered only if c - 1 is a peak of
// x (x[c - 1] > x[c]), and then c is none (that needs x[c] > x[c - 1]), so
// its test fails whichever value of h[c - 1] it reads, and a centre that
// is no peak keeps its h[c]. The integers and comparisons are those of the
// definition, so the bits of h are the same.
void trim_peaks(const double* x, int* h, int begin, int end,
                const Paths& paths, InterruptBudget* budget) {
#if VDAR_AVX512
  if (paths.avx512) {
    trim_stretch_avx512(x, h, begin, end, budget);
    return;
  }
#endif
#if VDAR_AVX2
  if (paths.avx2) {
    trim_stretch_avx2(x, h, begin, end, budget);
    return;
  }
#endif
  (void)paths;
  trim_stretch(x, h, begin, end, budget);
}

}  // namespace vdar

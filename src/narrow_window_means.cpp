// Step 3 of the smoother for max_half_width = 2, the narrowest windows that
// adapt: every window is x[i - 1 .. i + 1] or a part of it holding x[i],
// and the two bounds follow from h at i and its neighbours alone.
//
// After the search and the peak trimming every h is 1 or 2. In the rule of
// window_bounds.h (left_width = max(h[i], min(left_run + 1, min(i, M))),
// lo = max(0, i - left_width + 1)), the left run's first step needs
// h[i - 1] > h[i], that is h[i - 1] = 2 and h[i] = 1, and its second step
// would need h[i - 2] > h[i - 1] = 2: the run is at most one step long.
// So with M = 2:
//   i >= 2:  lo = i - 1 when h[i] = 2 or h[i - 1] = 2, else i;
//   i = 1:   the run's term is capped at min(i, M) = 1, so lo = 0 when
//            h[1] = 2, else 1;
//   i = 0:   lo = 0.
// Mirrored, with n - 1 - i in place of i:
//   i <= n - 3:  hi = i + 1 when h[i] = 2 or h[i + 1] = 2, else i;
//   i = n - 2:   hi = n - 1 when h[n - 2] = 2, else n - 2;
//   i = n - 1:   hi = n - 1.
//
// The mean adds, from +0.0 in increasing order, x[i - 1] or +0.0, then
// x[i], then x[i + 1] or +0.0, and divides once by the number of elements
// taken, 1, 2 or 3 (exact in doubles). Adding +0.0 changes no such sum: a
// sum started at +0.0 is never -0.0 under round-to-nearest, and s + (+0.0)
// is s for every other s, a NaN included. So each mean is the in-order
// fresh sum of its window divided once, the bits of the general step. The
// elements outside a window are left out by a selection, never by a
// product with a mask, so an infinite or NaN neighbour outside the window
// reaches nothing.
#include "window_steps.h"

#include <cstring>

namespace vdar {

namespace {

// Indices between two charges of the interrupt budget.
constexpr int kNarrowChunk = 1 << 14;

// The mean of x[i], with x[i - 1] before it when left holds and x[i + 1]
// after it when right holds.
VDAR_ALWAYS_INLINE inline double narrow_mean(const double* x, int i,
                                             bool left, bool right) {
  double sum = 0.0;
  sum += left ? x[i - 1] : 0.0;
  sum += x[i];
  sum += right ? x[i + 1] : 0.0;
  return sum / (1.0 + static_cast<double>(left) + static_cast<double>(right));
}

// The mean of any index, the two nearest each end included.
inline double narrow_mean_at(const double* x, int n, const int* h, int i) {
  const bool wide_here = h[i] > 1;
  const bool left = i >= 2 ? wide_here || h[i - 1] > 1 : i == 1 && wide_here;
  const bool right =
      i <= n - 3 ? wide_here || h[i + 1] > 1 : i == n - 2 && wide_here;
  return narrow_mean(x, i, left, right);
}

// The indices from .. to - 1, all within 2 .. n - 3, where no bound is
// capped, a vector of Lanes consecutive indices at a time: each lane takes
// the selections and additions of narrow_mean() (a lane's mask is all ones
// where its element is taken; the count 1 + 1 + 1 and so on is exact).
// Returns the index after the last vector; the few indices after it are
// left to narrow_mean_at().
template <typename Lanes>
VDAR_ALWAYS_INLINE inline int narrow_means_in_vectors(const double* x,
                                                      const int* h,
                                                      double* out, int from,
                                                      int to) {
  int i = from;
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  typedef long long Bits __attribute__((vector_size(sizeof(Lanes))));
  typedef int Ints __attribute__((vector_size(sizeof(Lanes) / 2)));
  const Bits one = reinterpret_cast<Bits>(Lanes{} + 1.0);
  for (; i + kWidth <= to; i += kWidth) {
    // The half-widths, compared as doubles (small integers, exact).
    Ints before;
    Ints here;
    Ints after;
    std::memcpy(&before, h + i - 1, sizeof before);
    std::memcpy(&here, h + i, sizeof here);
    std::memcpy(&after, h + i + 1, sizeof after);
    const Bits wide_here = __builtin_convertvector(here, Lanes) > 1.0;
    const Bits left =
        wide_here | (__builtin_convertvector(before, Lanes) > 1.0);
    const Bits right =
        wide_here | (__builtin_convertvector(after, Lanes) > 1.0);
    Lanes previous;
    Lanes value;
    Lanes next;
    std::memcpy(&previous, x + i - 1, sizeof previous);
    std::memcpy(&value, x + i, sizeof value);
    std::memcpy(&next, x + i + 1, sizeof next);
    Lanes sum = Lanes{};  // +0.0
    sum += reinterpret_cast<Lanes>(reinterpret_cast<Bits>(previous) & left);
    sum += value;
    sum += reinterpret_cast<Lanes>(reinterpret_cast<Bits>(next) & right);
    const Lanes count = 1.0 + reinterpret_cast<Lanes>(left & one) +
                        reinterpret_cast<Lanes>(right & one);
    const Lanes mean = sum / count;
    std::memcpy(out + i, &mean, sizeof mean);
  }
  return i;
}

template <typename Lanes>
VDAR_ALWAYS_INLINE inline void narrow_means(const double* x, int n,
                                            const int* h, double* out,
                                            int begin, int end,
                                            InterruptBudget* budget) {
  const int inside_from = min_int(end, max_int(begin, 2));
  const int inside_to = max_int(inside_from, min_int(end, n - 2));
  for (int i = begin; i < inside_from; ++i) {
    out[i] = narrow_mean_at(x, n, h, i);
  }
  for (int first = inside_from; first < inside_to; first += kNarrowChunk) {
    const int last = first + min_int(kNarrowChunk, inside_to - first);
    const int vectors_end =
        narrow_means_in_vectors<Lanes>(x, h, out, first, last);
    for (int i = vectors_end; i < last; ++i) {
      out[i] = narrow_mean_at(x, n, h, i);
    }
    spend(budget, last - first);
  }
  for (int i = inside_to; i < end; ++i) {
    out[i] = narrow_mean_at(x, n, h, i);
  }
}

#if VDAR_AVX2
// The same selections and additions, four lanes to a vector.
__attribute__((target("avx2"))) void narrow_means_avx2(
    const double* x, int n, const int* h, double* out, int begin, int end,
    InterruptBudget* budget) {
  narrow_means<Quad>(x, n, h, out, begin, end, budget);
}
#endif

#if VDAR_AVX512
// And eight lanes to a vector.
__attribute__((target(VDAR_AVX512_TARGET))) void narrow_means_avx512(
    const double* x, int n, const int* h, double* out, int begin, int end,
    InterruptBudget* budget) {
  narrow_means<Octo>(x, n, h, out, begin, end, budget);
}
#endif

}  // namespace

void average_narrow_windows(const double* x, int n, const int* h,
                            double* out, int begin, int end,
                            const Paths& paths, InterruptBudget* budget) {
#if VDAR_AVX512
  if (paths.avx512) {
    narrow_means_avx512(x, n, h, out, begin, end, budget);
    return;
  }
#endif
#if VDAR_AVX2
  if (paths.avx2) {
    narrow_means_avx2(x, n, h, out, begin, end, budget);
    return;
  }
#endif
  (void)paths;
  narrow_means<Pair>(x, n, h, out, begin, end, budget);
}

}  // namespace vdar

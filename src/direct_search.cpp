// Step 1 for the shortest windows: every tested window summed afresh, as
// the straightforward method sums it, in vector lanes of consecutive
// centres.
//
// For M up to the router's widest_direct (widest_direct_avx512 with
// AVX-512's lanes) the windows are so short (at most 2M - 2 energy terms)
// that summing each of them afresh costs less than building the prefixes
// that the search of half_width_search.cpp filters with. The
// half-width of centre c is the largest j <= M for which the windows of
// half-widths 2 .. j all pass, or 1, found here exactly as the definition
// finds it: each window's energy is t_lo + ... + t_(hi - 1) summed from
// +0.0 in increasing index order, t_k = (x[k + 1] - x[k])^2 rounded, and
// compared with the threshold; a lane stays alive while its windows pass.
// The lanes are independent IEEE operations on the same values, so the
// bits are those of the straightforward method, with no error bound to
// argue. The squares of a group of centres are computed once and shared by
// its windows: t_k does not depend on the window that adds it. From M = 5
// a group stops at the first half-width that every lane fails: a lane
// never comes alive again, so the wider windows would change nothing.
#include "window_steps.h"

namespace vdar {

namespace {

// Centres searched side by side: two vectors of them, for two independent
// chains of additions.
constexpr int kDirectVectors = 2;

// Centres first .. last (a whole number of groups), with M = kHalfWidth a
// constant, so that every loop below unrolls and the terms stay in
// registers.
template <typename Lanes, int kHalfWidth>
VDAR_ALWAYS_INLINE inline void search_directly_at(const double* x,
                                                  double threshold, int first,
                                                  int last, int* h) {
  // The type of a comparison of two Lanes: all ones (-1) or 0 per lane.
  typedef decltype(Lanes{} <= Lanes{}) Mask;
  // As many ints as Lanes has doubles.
  typedef int Int __attribute__((vector_size(sizeof(Lanes) / 2)));
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  constexpr int kCentres = kWidth * kDirectVectors;
  constexpr int kReach = kHalfWidth - 1;
  const Lanes threshold_lanes = Lanes{} + threshold;
  for (int c = first; c + kCentres - 1 <= last; c += kCentres) {
    VDAR_UNROLL
    for (int q = 0; q < kDirectVectors; ++q) {
      const int centre = c + kWidth * q;
      // terms[r] holds t_(centre + r - kReach) of every lane, for the
      // offsets -kReach .. kReach - 1 that the widest window adds.
      Lanes terms[2 * kReach];
      VDAR_UNROLL
      for (int r = 0; r < 2 * kReach; ++r) {
        Lanes left;
        Lanes right;
        std::memcpy(&left, x + centre + r - kReach, sizeof left);
        std::memcpy(&right, x + centre + r - kReach + 1, sizeof right);
        const Lanes difference = right - left;
        terms[r] = difference * difference;
      }
      Mask alive = Mask{} - 1;  // all ones: every window so far passed
      Mask passed = Mask{};     // minus the number of passing windows
      VDAR_UNROLL
      for (int j = 2; j <= kHalfWidth; ++j) {
        // Half-width j adds t_(centre - j + 1) .. t_(centre + j - 2).
        Lanes energy = Lanes{};  // +0.0
        VDAR_UNROLL
        for (int r = kReach - j + 1; r <= kReach + j - 2; ++r) {
          energy += terms[r];
        }
        alive &= (energy <= threshold_lanes);
        passed += alive;
        // alive only loses lanes: once every lane has failed, the wider
        // windows change no lane of passed.
        if (kHalfWidth > 4) {
          long long lanes[sizeof alive / sizeof(long long)];
          std::memcpy(lanes, &alive, sizeof lanes);
          long long any = 0;
          VDAR_UNROLL
          for (int b = 0; b < kWidth; ++b) any |= lanes[b];
          if (any == 0) break;
        }
      }
      const Int width = __builtin_convertvector(1 - passed, Int);
      std::memcpy(h + centre, &width, sizeof width);
    }
  }
}

template <typename Lanes>
VDAR_ALWAYS_INLINE inline void search_directly_in(const double* x,
                                                  double threshold,
                                                  int max_half_width,
                                                  int first, int last,
                                                  int* h) {
  static_assert(kDirectSearchWidest == 6, "one case per max_half_width");
  switch (max_half_width) {
    case 2:
      search_directly_at<Lanes, 2>(x, threshold, first, last, h);
      break;
    case 3:
      search_directly_at<Lanes, 3>(x, threshold, first, last, h);
      break;
    case 4:
      search_directly_at<Lanes, 4>(x, threshold, first, last, h);
      break;
    case 5:
      search_directly_at<Lanes, 5>(x, threshold, first, last, h);
      break;
    default:
      search_directly_at<Lanes, 6>(x, threshold, first, last, h);
      break;
  }
}

#if VDAR_AVX2
__attribute__((target("avx2"))) void search_directly_avx2(
    const double* x, double threshold, int max_half_width, int first,
    int last, int* h) {
  search_directly_in<Quad>(x, threshold, max_half_width, first, last, h);
}
#endif

#if VDAR_AVX512
__attribute__((target(VDAR_AVX512_TARGET))) void search_directly_avx512(
    const double* x, double threshold, int max_half_width, int first,
    int last, int* h) {
  search_directly_in<Octo>(x, threshold, max_half_width, first, last, h);
}
#endif

}  // namespace

// The centres first .. end - 1: those whose widest window lies inside the
// series (M - 1 <= c <= n - M) in lanes, a whole number of groups of them,
// and the others one by one. A lane reads x[c - M + 1 .. c + M - 1] of
// its centre c only.
void search_directly(const double* x, int n, double threshold,
                     int max_half_width, int first, int end,
                     const Paths& paths, int* h, InterruptBudget* budget) {
  const int reach = max_half_width - 1;
  const wide per_centre = wide(max_half_width) * max_half_width;
  // Centres lanes_first .. lanes_end - 1 go in lanes.
  const int lanes_first = min_int(max_int(first, reach), end);
  int lanes_end = lanes_first;
  const int centres =
      (paths.avx512 ? 8 : paths.avx2 ? 4 : 2) * kDirectVectors;
  const int unclipped_end = min_int(end, n - reach);  // past the last one
  if (unclipped_end > lanes_first) {
    lanes_end =
        lanes_first + (unclipped_end - lanes_first) / centres * centres;
  }
  if (lanes_end > lanes_first) {
#if VDAR_AVX512
    if (paths.avx512) {
      search_directly_avx512(x, threshold, max_half_width, lanes_first,
                             lanes_end - 1, h);
    } else
#endif
#if VDAR_AVX2
    if (paths.avx2) {
      search_directly_avx2(x, threshold, max_half_width, lanes_first,
                           lanes_end - 1, h);
    } else
#endif
    {
      search_directly_in<Pair>(x, threshold, max_half_width, lanes_first,
                               lanes_end - 1, h);
    }
  }
  spend(budget, wide(lanes_end - lanes_first) * per_centre);
  // The clipped centres, and the few after the last group, one by one.
  search_one_by_one(x, n, threshold, max_half_width, first, lanes_first, h,
                    budget);
  search_one_by_one(x, n, threshold, max_half_width, lanes_end, end, h,
                    budget);
}

}  // namespace vdar

// Step 3 of the smoother for small max_half_width (3 up to the router's
// widest_short): each window's bounds found from the half-widths within M
// of its index alone, and its sum by the masked stencil around the index,
// a vector of consecutive indices at a time, with no batch of bounds and
// no run scans.
//
// The bounds. For an index i with M <= i <= n - 1 - M, the rule of
// window_bounds.h reads
//   left_width = max(h[i], min(left_run + 1, M)),  lo = i - left_width + 1
// (left_width <= M <= i, so lo >= 1 and the max with 0 never binds), where
// left_run counts the steps k = 0, 1, ... with h[i - k - 1] > h[i - k],
// stopping at the first that fails. Every h lies in 1 .. M, so a run of
// strictly growing half-widths leftwards from h[i] >= 1 has at most M - 1
// steps: it is counted over k = 0 .. M - 2 with no cap, min(left_run + 1,
// M) is left_run + 1, and the window's left extent is
//   left = i - lo = max(h[i] - 1, left_run).
// Mirrored, right = hi - i = max(h[i] - 1, right_run), with right_run the
// steps k = 0 .. M - 2 with h[i + k + 1] > h[i + k]. The indices nearer
// the ends than M take the rule as written (window_mean_at below).
//
// The sum. Each lane adds x[i + k] for k = 1 - M, ..., M - 1 in
// increasing k from +0.0, where -left <= k <= right, and +0.0 elsewhere.
// Adding +0.0 leaves these sums unchanged: a sum started from +0.0 is
// never -0.0 under round-to-nearest, s + +0.0 is s for every other s, a
// NaN included, and +0.0 + +0.0 is the starting +0.0. So each lane adds
// exactly x[lo], ..., x[hi] from +0.0 in increasing order and divides once
// by hi - lo + 1 = left + right + 1 (small integers, exact in doubles):
// the bits of the fresh in-order mean of the definition. An element
// outside the window is left out by a selection, never by a product with
// a mask, so an infinite or NaN neighbour reaches nothing.
#include "window_steps.h"

#include <cstring>

namespace vdar {

namespace {

// Indices between two charges of the interrupt budget.
constexpr int kShortChunk = 1 << 14;
// Vectors of consecutive indices summed side by side: independent chains
// of additions that hide the addition's latency. AVX-512 has the 32
// registers that four vectors' starts, ends and sums need; AVX2's and
// SSE2's 16 hold two. vdpg, n = 1e6 at the ties' tolerance, AVX-512's four
// vectors over two: walk and noise 0.81-0.94 at M = 3 to 5, the ramp
// 1.01-1.05 slower there (the two builds' vdpg timed in turn); walk and
// noise 0.88-0.97 at 6 to 12, ramp 0.94-1.01 (bench/small_windows.R
// against the tree with two); AVX2's four over two
// (VDAR_DEFINES = -DVDAR_NO_AVX512) 1.16 slower at M = 3, 0.94-1.08 at 4
// to 12; portable 1.22 slower at 3.
constexpr int kShortVectors = 2;
constexpr int kShortVectorsAvx512 = 4;
// Every loop over the stencil's 2 M - 1 offsets unrolled in full, up to
// M = kShortMeansWidest (the package's VDAR_UNROLL stops at 16 steps,
// which left them looping from M = 18: vdpg's step from 18 to 19 was
// 1.14-1.16 then, 1.05-1.09 unrolled, bench/small_windows.R).
#if defined(__clang__)
#define VDAR_UNROLL_STENCIL _Pragma("unroll")
#else
#define VDAR_UNROLL_STENCIL _Pragma("GCC unroll 32")
#endif
static_assert(kShortMeansWidest <= 32, "the stencil's loops unroll in full");

// The mean of any index by the rule as written: the runs counted up to
// min(i, M) and min(n - 1 - i, M) steps, the widths capped there, the
// bounds clipped to the series.
inline double window_mean_at(const double* x, int n, int m, const int* h,
                             int i) {
  const int left_room = min_int(i, m);
  const int right_room = min_int(n - 1 - i, m);
  int left_run = 0;
  while (left_run < left_room && h[i - left_run - 1] > h[i - left_run]) {
    ++left_run;
  }
  int right_run = 0;
  while (right_run < right_room && h[i + right_run + 1] > h[i + right_run]) {
    ++right_run;
  }
  const int left_width = max_int(h[i], min_int(left_run + 1, left_room));
  const int right_width = max_int(h[i], min_int(right_run + 1, right_room));
  const int lo = max_int(0, i - left_width + 1);
  const int hi = min_int(n - 1, i + right_width - 1);
  double sum = 0.0;
  for (int k = lo; k <= hi; ++k) sum += x[k];
  return sum / static_cast<double>(hi - lo + 1);
}

// The indices from .. to - 1, all within M .. n - 1 - M, with M = kM a
// constant so that every loop unrolls, kVectors vectors of Lanes
// consecutive indices at a time. Returns the index after the last group;
// the few after it are left to window_mean_at().
template <typename Lanes, int kM, int kVectors>
VDAR_ALWAYS_INLINE inline int short_means_in_vectors(const double* x,
                                                     const int* h,
                                                     double* out, int from,
                                                     int to) {
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  constexpr int kGroup = kWidth * kVectors;
  typedef long long Bits __attribute__((vector_size(sizeof(Lanes))));
  typedef int Ints __attribute__((vector_size(sizeof(Lanes) / 2)));
  // The lanes' ints as whole words, for the test of any live lane.
  constexpr int kWords = kWidth / 2;
  static_assert(sizeof(Ints) == kWords * sizeof(long long),
                "one int a lane, two to a word");
  int i = from;
  for (; i + kGroup <= to; i += kGroup) {
    Lanes start[kVectors];  // -left, as doubles
    Lanes end[kVectors];    // right
    Lanes sum[kVectors];
    // Each run counts the leading steps that grow: alive stays all ones
    // (-1) while they do, and each live lane adds 1 to its count. Once no
    // lane of the group is alive, no later step can count: the loop ends.
    Ints here[kVectors];
    Ints left_alive[kVectors];
    Ints right_alive[kVectors];
    Ints left_run[kVectors];
    Ints right_run[kVectors];
    Ints left_inner[kVectors];
    Ints right_inner[kVectors];
    Ints any_alive[1];
    VDAR_UNROLL
    for (int q = 0; q < kVectors; ++q) {
      std::memcpy(&here[q], h + i + kWidth * q, sizeof here[q]);
      left_alive[q] = here[q] == here[q];
      right_alive[q] = left_alive[q];
      left_run[q] = here[q] - here[q];
      right_run[q] = left_run[q];
      left_inner[q] = here[q];
      right_inner[q] = here[q];
    }
    for (int k = 0; k + 2 <= kM; ++k) {
      VDAR_UNROLL
      for (int q = 0; q < kVectors; ++q) {
        const int* centre = h + i + kWidth * q;
        Ints left_outer;
        Ints right_outer;
        std::memcpy(&left_outer, centre - k - 1, sizeof left_outer);
        std::memcpy(&right_outer, centre + k + 1, sizeof right_outer);
        left_alive[q] &= left_outer > left_inner[q];
        right_alive[q] &= right_outer > right_inner[q];
        left_run[q] -= left_alive[q];
        right_run[q] -= right_alive[q];
        left_inner[q] = left_outer;
        right_inner[q] = right_outer;
      }
      any_alive[0] = left_alive[0] | right_alive[0];
      VDAR_UNROLL
      for (int q = 1; q < kVectors; ++q) {
        any_alive[0] |= left_alive[q] | right_alive[q];
      }
      // (The count of words from kWidth, not from sizeof(Ints): GCC reads
      // the vector attribute of this dependent typedef as absent in an
      // array bound, which made the array empty and these loads fall
      // outside it.)
      long long words[kWords];
      std::memcpy(words, &any_alive[0], sizeof words);
      long long alive = 0;
      VDAR_UNROLL
      for (int w = 0; w < kWords; ++w) alive |= words[w];
      if (alive == 0) break;
    }
    VDAR_UNROLL
    for (int q = 0; q < kVectors; ++q) {
      const Ints own = here[q] - 1;
      const Ints left = own > left_run[q] ? own : left_run[q];
      const Ints right = own > right_run[q] ? own : right_run[q];
      start[q] = -__builtin_convertvector(left, Lanes);
      end[q] = __builtin_convertvector(right, Lanes);
      sum[q] = Lanes{};  // +0.0
    }
    // Steps before the index are masked by the starts, the index's own by
    // none, those after it by the ends; a lane outside its window keeps
    // its sum, which is what adding +0.0 to it gives.
    VDAR_UNROLL_STENCIL
    for (int k = 1 - kM; k < 0; ++k) {
      const Lanes offset = Lanes{} + static_cast<double>(k);
      VDAR_UNROLL
      for (int q = 0; q < kVectors; ++q) {
        Lanes values;
        std::memcpy(&values, x + i + kWidth * q + k, sizeof values);
        const Bits inside = offset >= start[q];
        sum[q] = inside ? sum[q] + values : sum[q];
      }
    }
    VDAR_UNROLL
    for (int q = 0; q < kVectors; ++q) {
      Lanes values;
      std::memcpy(&values, x + i + kWidth * q, sizeof values);
      sum[q] += values;
    }
    VDAR_UNROLL_STENCIL
    for (int k = 1; k < kM; ++k) {
      const Lanes offset = Lanes{} + static_cast<double>(k);
      VDAR_UNROLL
      for (int q = 0; q < kVectors; ++q) {
        Lanes values;
        std::memcpy(&values, x + i + kWidth * q + k, sizeof values);
        const Bits inside = offset <= end[q];
        sum[q] = inside ? sum[q] + values : sum[q];
      }
    }
    VDAR_UNROLL
    for (int q = 0; q < kVectors; ++q) {
      const Lanes mean = sum[q] / (end[q] - start[q] + 1.0);
      std::memcpy(out + i + kWidth * q, &mean, sizeof mean);
    }
  }
  return i;
}

template <typename Lanes, int kM>
VDAR_ALWAYS_INLINE inline void short_means(const double* x, int n,
                                           const int* h, double* out,
                                           int begin, int end,
                                           InterruptBudget* budget) {
  constexpr int kVectors = sizeof(Lanes) == 8 * sizeof(double)
                               ? kShortVectorsAvx512
                               : kShortVectors;
  const int inside_from = min_int(end, max_int(begin, kM));
  const int inside_to = max_int(inside_from, min_int(end, n - kM));
  for (int i = begin; i < inside_from; ++i) {
    out[i] = window_mean_at(x, n, kM, h, i);
  }
  for (int first = inside_from; first < inside_to; first += kShortChunk) {
    const int last = first + min_int(kShortChunk, inside_to - first);
    const int vectors_end =
        short_means_in_vectors<Lanes, kM, kVectors>(x, h, out, first, last);
    for (int i = vectors_end; i < last; ++i) {
      out[i] = window_mean_at(x, n, kM, h, i);
    }
    spend(budget, wide(last - first) * (2 * kM - 1));
  }
  for (int i = inside_to; i < end; ++i) {
    out[i] = window_mean_at(x, n, kM, h, i);
  }
}

// One function for each M and lane width, each compiled on its own: with
// every M's loops inlined into one body for each lane width, GCC gave them
// all worse code as the widths grew (the ramp at M = 3 1.35x slower with
// versions up to M = 20 than up to 12).
struct PairMeans {
  template <int kM>
  __attribute__((noinline)) static void at(const double* x, int n,
                                           const int* h, double* out,
                                           int begin, int end,
                                           InterruptBudget* budget) {
    short_means<Pair, kM>(x, n, h, out, begin, end, budget);
  }
};

#if VDAR_AVX2
// The same selections and additions, four lanes to a vector.
struct QuadMeans {
  template <int kM>
  __attribute__((target("avx2"), noinline)) static void at(
      const double* x, int n, const int* h, double* out, int begin, int end,
      InterruptBudget* budget) {
    short_means<Quad, kM>(x, n, h, out, begin, end, budget);
  }
};
#endif

#if VDAR_AVX512
// And eight lanes to a vector.
struct OctoMeans {
  template <int kM>
  __attribute__((target(VDAR_AVX512_TARGET), noinline)) static void at(
      const double* x, int n, const int* h, double* out, int begin, int end,
      InterruptBudget* budget) {
    short_means<Octo, kM>(x, n, h, out, begin, end, budget);
  }
};
#endif

// M = kM, or the next smaller constant down to 3 that equals m.
template <typename Version, int kM>
inline void short_means_at_most(const double* x, int n, int m,
                                const int* h, double* out, int begin,
                                int end, InterruptBudget* budget) {
  if constexpr (kM >= 3) {
    if (m == kM) {
      Version::template at<kM>(x, n, h, out, begin, end, budget);
    } else {
      short_means_at_most<Version, kM - 1>(x, n, m, h, out, begin, end,
                                           budget);
    }
  }
}

}  // namespace

void average_short_windows(const double* x, int n, int max_half_width,
                           const int* h, double* out, int begin, int end,
                           const Paths& paths, InterruptBudget* budget) {
#if VDAR_AVX512
  if (paths.avx512) {
    short_means_at_most<OctoMeans, kShortMeansWidest>(
        x, n, max_half_width, h, out, begin, end, budget);
    return;
  }
#endif
#if VDAR_AVX2
  if (paths.avx2) {
    short_means_at_most<QuadMeans, kShortMeansWidest>(
        x, n, max_half_width, h, out, begin, end, budget);
    return;
  }
#endif
  (void)paths;
  short_means_at_most<PairMeans, kShortMeansWidest>(
      x, n, max_half_width, h, out, begin, end, budget);
}

}  // namespace vdar

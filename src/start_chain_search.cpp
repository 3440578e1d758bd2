// Step 1 for short windows: every tested window summed afresh, as the
// straightforward method sums it, with the windows that share their first
// term sharing one running sum.
//
// Window j of centre c adds t_(c - j + 1) .. t_(c + j - 2), t_k =
// (x[k + 1] - x[k])^2 rounded, from +0.0 in increasing index order. Its
// first term is t_lo with lo = c - j + 1; its last is t_(lo + 2j - 3). So
// the running sum that starts at lo from +0.0, after its 2j - 2 terms, is
// the energy of window j of centre lo + j - 1: the same additions of the
// same doubles in the same order, the same bits, for every j = 2 .. M at
// once (one chain of 2M - 2 additions per start instead of M - 1 windows
// of up to 2M - 2 each).
//
// The starts go in vector lanes, each lane an independent IEEE chain. A
// start counts passes(lo), how many of its windows j = 2 .. M pass. Along
// one start the energies never decrease (each adds a term >= +0.0 or NaN
// to the last, rounding is monotone, and NaN stays NaN and fails), so its
// passing windows are its first passes(lo), and window j of start lo
// passes exactly when passes(lo) >= j - 1. The half-width of centre c is
// then the definition's, the largest j <= M whose windows 2 .. j all
// pass, or 1:
//   h[c] = min(M, min { j - 1 : 2 <= j <= M, passes(c - j + 1) < j - 1 }).
//
// A block of centres is searched at a time, its squared differences,
// counts and half-widths in arrays on the stack that stay in the first
// level of the cache: the terms once, the chains of its starts, then the
// half-widths from the counts.
#include "window_steps.h"

namespace vdar {

namespace {

// Centres searched per block: the block's terms and counts take about
// 3.7 kilobytes at M = kStartChainsWidest.
constexpr int kStartBlock = 256;
// The widest vector, in doubles (AVX-512's).
constexpr int kWidestLanes = 8;
// Chains of starts summed side by side.
constexpr int kChainVectors = 4;
// A block's starts are its centres and M - 2 more, rounded up to whole
// groups of kChainVectors vectors; its terms are its starts and 2M - 3
// more.
constexpr int kMostStarts =
    kStartBlock + kStartChainsWidest + kWidestLanes * kChainVectors;
constexpr int kMostTerms = kMostStarts + 2 * kStartChainsWidest;

// The centres c0 .. c0 + centres - 1, a whole number of vectors of them,
// with M = kHalfWidth: reads x[c0 - M + 1 .. c0 + centres + kWidth +
// 2M - 5] (the caller keeps that inside the series).
template <typename Lanes, int kHalfWidth>
VDAR_ALWAYS_INLINE inline void search_start_block(const double* x,
                                                  double threshold, int c0,
                                                  int centres, int* h) {
  typedef decltype(Lanes{} <= Lanes{}) Mask;
  // As many ints as Lanes has doubles.
  typedef int Int __attribute__((vector_size(sizeof(Lanes) / 2)));
  constexpr int kWidth = sizeof(Lanes) / sizeof(double);
  static_assert(sizeof(Int) == kWidth * sizeof(int), "one int per lane");
  constexpr int kReach = kHalfWidth - 1;
  // Starts first_start + s, s = 0 .. starts - 1: every start of a window
  // of the block's centres (c0 - kReach .. c0 + centres - 2), rounded up
  // to whole vectors; the last start's chain adds 2 kReach terms.
  const int first_start = c0 - kReach;
  const int starts = (centres + kReach - 1 + kWidth - 1) / kWidth * kWidth;
  const int term_count = starts - 1 + 2 * kReach;
  double terms[kMostTerms];
  int s = 0;
  for (; s + kWidth <= term_count; s += kWidth) {
    Lanes left;
    Lanes right;
    std::memcpy(&left, x + first_start + s, sizeof left);
    std::memcpy(&right, x + first_start + s + 1, sizeof right);
    const Lanes difference = right - left;
    const Lanes square = difference * difference;
    std::memcpy(terms + s, &square, sizeof square);
  }
  for (; s < term_count; ++s) terms[s] = squared_difference(x, first_start + s);
  // The chains of the last group's vectors past the last start read these.
  const int padded_count =
      (starts + kWidth * kChainVectors - 1) / (kWidth * kChainVectors) *
          (kWidth * kChainVectors) -
      1 + 2 * kReach;
  for (; s < padded_count; ++s) terms[s] = 0.0;

  int passes[kMostStarts];
  const Lanes threshold_lanes = Lanes{} + threshold;
  for (s = 0; s < starts; s += kWidth * kChainVectors) {
    // kChainVectors chains side by side, for the adder's latency (the
    // vectors past the last start count windows that no centre reads).
    Lanes energy[kChainVectors];
    Mask passed[kChainVectors];  // minus the number of passing windows
    VDAR_UNROLL
    for (int v = 0; v < kChainVectors; ++v) {
      energy[v] = Lanes{};   // +0.0
      passed[v] = Mask{};
    }
    VDAR_UNROLL
    for (int r = 0; r < 2 * kReach; ++r) {
      VDAR_UNROLL
      for (int v = 0; v < kChainVectors; ++v) {
        Lanes term;
        std::memcpy(&term, terms + s + kWidth * v + r, sizeof term);
        energy[v] += term;
        // After term r = 2j - 3: window j of centre start + j - 1.
        if (r % 2 == 1) {
          passed[v] += (energy[v] <= threshold_lanes);
        }
      }
    }
    VDAR_UNROLL
    for (int v = 0; v < kChainVectors; ++v) {
      const Int count = __builtin_convertvector(Mask{} - passed[v], Int);
      std::memcpy(passes + s + kWidth * v, &count, sizeof count);
    }
  }

  for (int c = 0; c < centres; c += kWidth) {
    Int width = Int{} + kHalfWidth;
    VDAR_UNROLL
    for (int j = 2; j <= kHalfWidth; ++j) {
      // Window j of centre c0 + c starts at first_start + c + kReach -
      // j + 1.
      Int count;
      std::memcpy(&count, passes + c + kReach - j + 1, sizeof count);
      const Int candidate =
          count < j - 1 ? Int{} + (j - 1) : Int{} + kHalfWidth;
      width = candidate < width ? candidate : width;
    }
    std::memcpy(h + c0 + c, &width, sizeof width);
  }
}

template <typename Lanes, int kHalfWidth>
VDAR_ALWAYS_INLINE inline void search_start_blocks_at(const double* x,
                                                      double threshold,
                                                      int first, int end,
                                                      int* h) {
  for (int c0 = first; c0 < end; c0 += kStartBlock) {
    search_start_block<Lanes, kHalfWidth>(x, threshold, c0,
                                          min_int(kStartBlock, end - c0), h);
  }
}

template <typename Lanes>
VDAR_ALWAYS_INLINE inline void search_start_blocks(const double* x,
                                                   double threshold,
                                                   int max_half_width,
                                                   int first, int end,
                                                   int* h) {
  static_assert(kStartChainsWidest == 20, "one case per max_half_width");
  switch (max_half_width) {
#define VDAR_START_CASE(m)                                              \
  case m:                                                               \
    search_start_blocks_at<Lanes, m>(x, threshold, first, end, h);      \
    break;
    VDAR_START_CASE(2) VDAR_START_CASE(3) VDAR_START_CASE(4)
    VDAR_START_CASE(5) VDAR_START_CASE(6) VDAR_START_CASE(7)
    VDAR_START_CASE(8) VDAR_START_CASE(9) VDAR_START_CASE(10)
    VDAR_START_CASE(11) VDAR_START_CASE(12) VDAR_START_CASE(13)
    VDAR_START_CASE(14) VDAR_START_CASE(15) VDAR_START_CASE(16)
    VDAR_START_CASE(17) VDAR_START_CASE(18) VDAR_START_CASE(19)
#undef VDAR_START_CASE
    default:
      search_start_blocks_at<Lanes, 20>(x, threshold, first, end, h);
      break;
  }
}

#if VDAR_AVX2
__attribute__((target("avx2"))) void search_start_blocks_avx2(
    const double* x, double threshold, int max_half_width, int first,
    int end, int* h) {
  search_start_blocks<Quad>(x, threshold, max_half_width, first, end, h);
}
#endif

#if VDAR_AVX512
__attribute__((target(VDAR_AVX512_TARGET))) void search_start_blocks_avx512(
    const double* x, double threshold, int max_half_width, int first,
    int end, int* h) {
  search_start_blocks<Octo>(x, threshold, max_half_width, first, end, h);
}
#endif

}  // namespace

// The centres first .. end - 1: in lanes those from the first unclipped
// one (M - 1) while the last vector of starts' chains read inside the
// series (up to x[n - 1]), a whole number of vectors of them; the others
// one by one.
void search_start_chains(const double* x, int n, double threshold,
                         int max_half_width, int first, int end,
                         const Paths& paths, int* h, InterruptBudget* budget) {
  const int reach = max_half_width - 1;
  const int width = paths.avx512 ? 8 : paths.avx2 ? 4 : 2;
  const int lanes_first = min_int(max_int(first, reach), end);
  // A block ending at centre e - 1 reads up to x[e + width + 2 reach - 3].
  const wide readable_end = wide(n) - width - 2 * wide(reach) + 2;
  int lanes_end = lanes_first;
  const wide last_end = min_wide(end, readable_end);
  if (last_end > lanes_first) {
    lanes_end = lanes_first +
                static_cast<int>((last_end - lanes_first) / width * width);
  }
  if (lanes_end > lanes_first) {
#if VDAR_AVX512
    if (paths.avx512) {
      search_start_blocks_avx512(x, threshold, max_half_width, lanes_first,
                                 lanes_end, h);
    } else
#endif
#if VDAR_AVX2
    if (paths.avx2) {
      search_start_blocks_avx2(x, threshold, max_half_width, lanes_first,
                               lanes_end, h);
    } else
#endif
    {
      search_start_blocks<Pair>(x, threshold, max_half_width, lanes_first,
                                lanes_end, h);
    }
  }
  spend(budget, wide(lanes_end - lanes_first) * 3 * max_half_width);
  search_one_by_one(x, n, threshold, max_half_width, first, lanes_first, h,
                    budget);
  search_one_by_one(x, n, threshold, max_half_width, lanes_end, end, h,
                    budget);
}

}  // namespace vdar

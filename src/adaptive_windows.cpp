// Adaptive windows: window test, series smoother, column half-width map.
//
// Every result here equals, bit for bit, that of the straightforward method
// which sums each tested window afresh (bench/literal_windows.cpp keeps it).
// The faster methods below perform the very same floating-point additions
// in the very same order; they only avoid repeating them.
#include "adaptive_windows.h"

#include <cfloat>
#include <cstddef>
#include <cstring>

#ifdef __FAST_MATH__
#error "vdar must not be compiled with -ffast-math: its results are defined bit for bit"
#endif
// Every double operation must round to double, not to a wider format.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0 && FLT_EVAL_METHOD != 1
#error "vdar needs double arithmetic evaluated in double precision (FLT_EVAL_METHOD 0 or 1)"
#endif

// Energies are sums of rounded squares; a fused multiply-add would skip the
// rounding of d * d and move energies across the threshold. configure adds
// -ffp-contract=off where the compiler takes it; these pragmas keep
// contraction off even when a user's flags turn it back on.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace vdar {

namespace {

typedef long long wide;

// Full unrolling keeps the independent sums of a block in registers.
#if defined(__clang__)
#define VDAR_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define VDAR_UNROLL _Pragma("GCC unroll 16")
#else
#define VDAR_UNROLL
#endif

// Two doubles added lane by lane: each lane is an IEEE double addition of
// its own, whether the compiler maps the pair to one SIMD register or to
// two scalar ones.
#if defined(__GNUC__)
typedef double Pair __attribute__((vector_size(16)));
#else
struct Pair {
  double lane[2];
  Pair& operator+=(const Pair& other) {
    lane[0] += other.lane[0];
    lane[1] += other.lane[1];
    return *this;
  }
};
#endif

inline Pair pair_of(double value) {
  Pair pair = {value, value};
  return pair;
}

inline Pair load_pair(const double* from) {
  Pair pair;
  std::memcpy(&pair, from, sizeof pair);
  return pair;
}

inline int min_int(int a, int b) { return a < b ? a : b; }
inline int max_int(int a, int b) { return a > b ? a : b; }
inline wide min_wide(wide a, wide b) { return a < b ? a : b; }
inline wide max_wide(wide a, wide b) { return a > b ? a : b; }

// (x[k+1] - x[k])^2, the square rounded to double.
inline double squared_difference(const double* x, int k) {
  const double d = x[k + 1] - x[k];
  return d * d;
}

}  // namespace

WindowBounds window_bounds(int i, int w, int n) {
  // i - w < -1 and n < i + w, rearranged so that nothing can overflow:
  // i + 1 <= n and n - i >= 1 for every valid centre.
  WindowBounds b;
  b.lo = (i + 1 < w) ? 0 : i - w + 1;
  b.hi = (n - i < w) ? n - 1 : i + w - 1;
  return b;
}

double difference_energy(const double* x, int lo, int hi) {
  double energy = 0.0;
  for (int k = lo; k < hi; ++k) energy += squared_difference(x, k);
  return energy;
}

bool passes_threshold(double energy, double threshold) {
  return energy <= threshold;
}

double series_energy(const double* x, int n) {
  return n > 1 ? difference_energy(x, 0, n - 1) : 0.0;
}

// Step 1: the half-width search.
//
// The straightforward search tests, for every centre c, the half-widths
// j = 2, 3, ... in turn, summing the window max(0, c-j+1) .. min(n-1, c+j-1)
// afresh each time, and keeps the last j before the first failure. The
// method below gives the same h with the same additions, each done once.
//
// * A window that starts at p > 0 belongs to centre c = p + j - 1 and ends
//   at min(n-1, 2c-p). Its fresh sum over p .. hi is the running sum
//   S_p(hi) of the squared differences from p: the same additions in the
//   same order. One pass from p therefore yields every window that starts
//   at p, and passes p = n-2, n-3, ..., 0 give each centre its half-widths
//   in increasing order, as the search tries them.
// * When the threshold is not NaN no squared difference is NaN (one would
//   make the total energy NaN), and adding a term >= 0 never lowers a
//   rounded sum, so S_p(hi) never decreases in hi. A pass is summarised by
//   H_p, the last hi with S_p(hi) <= T: centre c passes at p exactly when
//   min(n-1, 2c-p) <= H_p. The pass needs only the count of passing hi,
//   and it can stop once every window it still has to test has failed.
// * Centre c is still searching at pass p when it passed at every pass from
//   c-1 down to p+1 and c - p + 1 <= M. If c does, so does every centre
//   between p and c (its windows at those passes are shorter), so the
//   searching centres always form one range p+1 .. top. Each pass moves top
//   and gives the centres that fail, or reach M, their final half-width.
// * Windows that start at 0 (j > c) are 0 .. min(n-1, c+j-1): running sums
//   from 0, settled after the last pass by one scan. Once a window covers
//   the whole series, every larger j gives the same window: h is then M.

namespace {

constexpr int kPassPairs = 8;
constexpr int kPassLanes = 2 * kPassPairs;
constexpr int kStepsBetweenChecks = 16;

// Runs the kPassLanes passes that start at top, top-1, ..., side by side,
// each adding the same squared difference to its own running sum at every
// index, up to index end. passed[b] receives the number of hi in
// (top-b, end] with S_{top-b}(hi) <= threshold.
//
// The running sums are compared with the threshold only every
// kStepsBetweenChecks indices. A sum found above it is replayed from its
// value at the start of those steps, adding the same terms in the same
// order, to find the first index where it exceeds the threshold. The scan
// stops once every sum is above the threshold: none passes again.
void scan_passes(const double* x, double threshold, int top, int end,
                 int* passed) {
  double sums[kPassLanes];
  int first_failure[kPassLanes];  // end + 1 while the lane has not failed
  for (int b = 0; b < kPassLanes; ++b) {
    sums[b] = 0.0;
    first_failure[b] = end + 1;
  }
  // Lane b starts adding once hi has passed its start, top - b.
  int hi = top - kPassLanes + 2;
  for (; hi <= top && hi <= end; ++hi) {
    const double term = squared_difference(x, hi - 1);
    for (int b = 0; b < kPassLanes; ++b) {
      if (top - b < hi) {
        sums[b] += term;
        if (first_failure[b] > end && !passes_threshold(sums[b], threshold)) {
          first_failure[b] = hi;
        }
      }
    }
  }
  while (hi <= end) {
    const int block_start = hi;
    const int stop =
        end - hi > kStepsBetweenChecks ? hi + kStepsBetweenChecks : end;
    Pair pairs[kPassPairs];
    std::memcpy(pairs, sums, sizeof pairs);
    for (; hi <= stop; ++hi) {
      const Pair term = pair_of(squared_difference(x, hi - 1));
      VDAR_UNROLL
      for (int q = 0; q < kPassPairs; ++q) pairs[q] += term;
    }
    double block_sums[kPassLanes];
    std::memcpy(block_sums, sums, sizeof block_sums);
    std::memcpy(sums, pairs, sizeof sums);

    bool any_passing = false;
    for (int b = 0; b < kPassLanes; ++b) {
      if (first_failure[b] <= end) continue;
      if (passes_threshold(sums[b], threshold)) {
        any_passing = true;
        continue;
      }
      double replay = block_sums[b];
      int k = block_start;
      for (;; ++k) {
        replay += squared_difference(x, k - 1);
        if (!passes_threshold(replay, threshold)) break;
      }
      first_failure[b] = k;
    }
    if (!any_passing) break;
  }
  for (int b = 0; b < kPassLanes; ++b) {
    passed[b] = first_failure[b] - (top - b) - 1;
  }
}

// One pass on its own, for the passes left over at the start of a series.
int scan_single_pass(const double* x, double threshold, int start, int end) {
  double sum = 0.0;
  int hi = start + 1;
  for (; hi <= end; ++hi) {
    sum += squared_difference(x, hi - 1);
    if (!passes_threshold(sum, threshold)) break;
  }
  return hi - start - 1;
}

// A filter that settles most passes without summing them. prefix[k] holds
// the running sum of the squared differences from index 0 up to k, each
// addition rounded, so prefix[end] - prefix[start] approximates the fresh
// sum S_start(end). All terms are >= 0, and recursive summation of n such
// terms errs by at most gamma_n = n u / (1 - n u) times the exact sum
// (u = 2^-53), so with A = prefix[end] >= prefix[start]:
//   |S - (prefix[end] - prefix[start])| <= 2 gamma_n A / (1 - gamma_n)
// for the exact sum S, the fresh sum is at most (1 + gamma_n) S, and the
// subtraction and the margin below each round once more. The fresh sum is
// therefore at most the difference plus 3.1 n u A; the margin used,
// (8 n + 16) u A, covers that and every rounding of the test itself, so a
// pass is declared only where the fresh sum is certainly <= T. Where the
// test cannot tell, the pass is summed afresh. A is kept in the normal
// range (no overflow to infinity, no underflow of the margin); a zero A
// means every term is zero, and every sum is exactly zero.
struct PrefixFilter {
  const double* prefix;
  double margin;  // (8 n + 16) u, exact: an integer times a power of two
};

PrefixFilter make_prefix_filter(const double* x, int n, double* prefix) {
  double sum = 0.0;
  prefix[0] = 0.0;
  for (int k = 1; k < n; ++k) {
    sum += squared_difference(x, k - 1);
    prefix[k] = sum;
  }
  PrefixFilter filter;
  filter.prefix = prefix;
  filter.margin = (8.0 * n + 16.0) * 0x1p-53;
  return filter;
}

bool surely_passes(const PrefixFilter& filter, int start, int end,
                   double threshold) {
  const double upper = filter.prefix[end];
  if (upper == 0.0) return passes_threshold(0.0, threshold);
  if (!(upper >= 0x1p-900 && upper <= 0x1p900)) return false;
  const double difference = upper - filter.prefix[start];
  const double bound = difference + upper * filter.margin;
  return bound <= threshold;
}

// Applies the outcome of the pass from p, which scanned up to end and found
// `passed` passing indices after p, to the searching centres p+1 .. top.
void settle_pass(int p, int passed, int end, int max_half_width, int* top,
                 int* h) {
  const wide last_centre = passed < end - p ? p + passed / 2 : static_cast<wide>(*top);
  // Centres above last_centre fail at half-width c - p + 1.
  for (wide c = last_centre + 1; c <= *top; ++c) h[c] = static_cast<int>(c - p);
  const wide saturating = static_cast<wide>(p) + max_half_width - 1;
  if (*top == saturating && last_centre >= saturating) h[*top] = max_half_width;
  const wide next_top =
      min_wide(min_wide(*top, last_centre), saturating - 1);
  *top = static_cast<int>(max_wide(p, next_top));
}

// Centres 0 .. top passed half-width c + 1 (window 0 .. min(n-1, 2c)) and
// are below M. Their larger windows start at 0, and the energy of 0 .. hi
// is prefix[hi], the running sum from 0: the same additions in the same
// order as the fresh sum.
void settle_left_clipped(const PrefixFilter& filter, int n, double threshold,
                         int max_half_width, int top, int* h) {
  const wide bound = min_wide(n - 1, static_cast<wide>(top) + max_half_width - 1);
  // last: the largest hi <= bound whose window 0 .. hi passes.
  int last = 0;
  while (last < bound && passes_threshold(filter.prefix[last + 1], threshold)) {
    ++last;
  }
  for (int c = 0; c <= top; ++c) {
    if (last == n - 1) {
      h[c] = max_half_width;
    } else {
      const wide reached = min_wide(max_half_width, static_cast<wide>(last) - c + 1);
      h[c] = static_cast<int>(max_wide(c + 1, reached));
    }
  }
}

}  // namespace

void grow_half_widths(const double* x, int n, double threshold,
                      int max_half_width, int* h, double* prefix) {
  // Every energy is >= +0.0: with T < 0 or NaN no window passes.
  if (max_half_width < 2 || !(threshold >= 0.0) || n < 1) return;
  const PrefixFilter filter = make_prefix_filter(x, n, prefix);
  int top = n - 1;
  int p = n - 2;
  int passed[kPassLanes];
  while (p >= 0) {
    const int lanes = p + 1 >= kPassLanes ? kPassLanes : 1;
    // The farthest index that pass p - b may test: its searching centres
    // lie at most at min(top, p - b + M - 1), and top only falls from one
    // pass to the next. The passes run side by side up to the farthest.
    int lane_end[kPassLanes];
    int end = 0;
    for (int b = 0; b < lanes; ++b) {
      const wide start = p - b;
      const wide centre = min_wide(top, start + max_half_width - 1);
      lane_end[b] = static_cast<int>(min_wide(2 * centre - start, n - 1));
      end = max_int(end, lane_end[b]);
    }
    // Where every pass surely stays within the threshold up to its own
    // end, no running sum is needed: every centre it tests passes, as if
    // it passed at every index up to end.
    bool all_pass = true;
    for (int b = 0; b < lanes && all_pass; ++b) {
      all_pass = surely_passes(filter, p - b, lane_end[b], threshold);
    }
    if (all_pass) {
      for (int b = 0; b < lanes; ++b) passed[b] = end - (p - b);
    } else if (lanes == kPassLanes) {
      scan_passes(x, threshold, p, end, passed);
    } else {
      passed[0] = scan_single_pass(x, threshold, p, end);
    }
    for (int b = 0; b < lanes; ++b, --p) {
      settle_pass(p, passed[b], end, max_half_width, &top, h);
    }
  }
  settle_left_clipped(filter, n, threshold, max_half_width, top, h);
}

// Step 2: lower the half-width of isolated peaks, in place and left to
// right. Two neighbouring indices cannot both be peaks of x, so updating in
// place gives the same result as updating from the values before the step.
void trim_peaks(const double* x, int n, int* h) {
  for (int c = 1; c + 1 < n; ++c) {
    const double x_max = x[c - 1] > x[c + 1] ? x[c - 1] : x[c + 1];
    const int h_max = h[c - 1] > h[c + 1] ? h[c - 1] : h[c + 1];
    if (x[c] > x_max && h[c] > h_max) h[c] = h[c] > 3 ? h[c] - 2 : 1;
  }
}

// Number of consecutive steps k < reach, moving away from centre in
// direction step (-1 or +1), over which the half-width grows strictly.
// runs[k] records the change at step k: h[i-k] - h[i-k-1] on the left
// (negative while growing), h[i+k+1] - h[i+k] on the right (positive while
// growing). Half-widths are >= 1, so every difference fits in an int.
int run_extent(const int* h, int centre, int reach, int step, int* runs) {
  int k = 0;
  for (; k < reach; ++k) {
    const int near = h[centre + step * k];
    const int far = h[centre + step * (k + 1)];
    runs[k] = step < 0 ? near - far : far - near;
    const bool grows = step < 0 ? runs[k] < 0 : runs[k] > 0;
    if (!grows) break;
  }
  return k;
}

namespace {

// The window of index i after widening along runs of growing half-widths.
WindowBounds extended_window(int n, int max_half_width, const int* h, int i,
                             int* left_runs, int* right_runs) {
  const int left_reach = min_int(i, max_half_width);
  const int left_run =
      left_reach > 0 ? run_extent(h, i, left_reach, -1, left_runs) : 0;
  const int left_width = max_int(h[i], min_int(left_run + 1, left_reach));

  const int right_reach = min_int(n - 1 - i, max_half_width);
  const int right_run =
      right_reach > 0 ? run_extent(h, i, right_reach, +1, right_runs) : 0;
  const int right_width = max_int(h[i], min_int(right_run + 1, right_reach));

  WindowBounds w;
  w.lo = window_bounds(i, left_width, n).lo;
  w.hi = window_bounds(i, right_width, n).hi;
  return w;
}

constexpr int kSumPairs = 8;
constexpr int kSumLanes = 2 * kSumPairs;

}  // namespace

// Step 3: widen each window along runs of growing half-widths, then take
// the mean: the window's elements summed from +0.0 in increasing index
// order, divided once by their count.
//
// Each mean is its own in-order sum, so kSumLanes of them run side by side:
// every lane still adds its own elements left to right, and the processor
// overlaps the independent additions without changing a rounding. Runs of
// consecutive indices with the same window share one sum.
void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, int* left_runs, int* right_runs,
                        double* out) {
  int previous_lo = -1;
  int previous_hi = -1;
  int i = 0;
  while (i < n) {
    // Gather up to kSumLanes distinct windows; lane b serves the indices
    // first[b] .. first[b+1] - 1.
    int lo[kSumLanes];
    int length[kSumLanes];
    int first[kSumLanes + 1];
    int lanes = 0;
    int j = i;
    for (; j < n && lanes < kSumLanes; ++j) {
      const WindowBounds w =
          extended_window(n, max_half_width, h, j, left_runs, right_runs);
      const bool repeats = w.lo == previous_lo && w.hi == previous_hi;
      previous_lo = w.lo;
      previous_hi = w.hi;
      if (!repeats) {
        lo[lanes] = w.lo;
        length[lanes] = w.hi - w.lo + 1;
        first[lanes] = j;
        ++lanes;
      } else if (lanes == 0) {
        out[j] = out[j - 1];
      }
    }
    first[lanes] = j;
    if (lanes == 0) {
      i = j;
      continue;
    }

    // Unused lanes repeat lane 0, keeping the inner loop uniform.
    const double* start[kSumLanes];
    int common = length[0];
    for (int b = 0; b < kSumLanes; ++b) {
      start[b] = x + lo[b < lanes ? b : 0];
      if (b < lanes) common = min_int(common, length[b]);
    }
    double sums[kSumLanes];
    bool consecutive = lanes == kSumLanes;
    for (int b = 1; b < kSumLanes; ++b) consecutive &= lo[b] == lo[0] + b;
    if (consecutive) {
      // Windows that start at consecutive indices read one contiguous
      // stretch: lane b adds base[k + b], two lanes per vector load.
      const double* base = x + lo[0];
      Pair pairs[kSumPairs];
      for (int q = 0; q < kSumPairs; ++q) pairs[q] = pair_of(0.0);
      for (int k = 0; k < common; ++k) {
        VDAR_UNROLL
        for (int q = 0; q < kSumPairs; ++q) pairs[q] += load_pair(base + k + 2 * q);
      }
      std::memcpy(sums, pairs, sizeof sums);
    } else {
      for (int b = 0; b < kSumLanes; ++b) sums[b] = 0.0;
      for (int k = 0; k < common; ++k) {
        VDAR_UNROLL
        for (int b = 0; b < kSumLanes; ++b) sums[b] += start[b][k];
      }
    }
    for (int b = 0; b < lanes; ++b) {
      for (int k = common; k < length[b]; ++k) sums[b] += start[b][k];
      const double mean = sums[b] / static_cast<double>(length[b]);
      for (int t = first[b]; t < first[b + 1]; ++t) out[t] = mean;
    }
    i = j;
  }
}

void smooth_series(const double* x, int n, double tolerance,
                   int max_half_width, int* h, int* left_runs,
                   int* right_runs, double* out) {
  for (int i = 0; i < n; ++i) h[i] = 1;
  const double threshold = series_energy(x, n) * tolerance;
  if (n == 0) return;
  // out is free until the means are written: it holds the prefix sums.
  grow_half_widths(x, n, threshold, max_half_width, h, out);
  trim_peaks(x, n, h);
  extend_and_average(x, n, max_half_width, h, left_runs, right_runs, out);
}

// The map searches each element's largest passing half-width from the top.
// Window energies never decrease with the half-width (a larger window sums
// a superset of the terms in the same order, and rounding is monotone), so
// that is the last half-width passed on the way up before the first
// failure: the first step of the smoother, run on each column with the
// matrix's threshold.
void column_half_widths(const double* x, int nr, int nc, double tolerance,
                        int max_half_width, int* widths,
                        double* column_prefix) {
  // One accumulator over all columns, top to bottom, column after column;
  // no difference is taken across a column boundary.
  double energy = 0.0;
  for (int c = 0; c < nc; ++c) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(c) * nr;
    for (int k = 0; k + 1 < nr; ++k) {
      energy += squared_difference(x + offset, k);
      widths[offset + k] = 1;
    }
    if (nr >= 1) widths[offset + nr - 1] = 1;
  }
  const double threshold = energy * tolerance;
  for (int c = 0; c < nc; ++c) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(c) * nr;
    grow_half_widths(x + offset, nr, threshold, max_half_width,
                     widths + offset, column_prefix);
  }
}

}  // namespace vdar

// The prefix sums that the filtered search of half_width_search.cpp
// decides its tests from, each part in the file named for it:
//   search_blocks.cpp       the blocks of centres, and the indices that
//                           each block's prefix covers;
//   block_prefixes.cpp      the prefixes, and their compensations where
//                           the router asks for them;
//   prefix_filter.cpp       a test decided from a prefix, where an error
//                           bound proves the fresh sum's outcome;
//   compensated_prefix.cpp  a test the filter leaves open decided from the
//                           compensated prefix, where a tighter bound does.
// None of them calls another, nor the search. The notation (T, t_k, F, u,
// M) is that of half_width_search.cpp.
#ifndef VDAR_SEARCH_PREFIXES_H
#define VDAR_SEARCH_PREFIXES_H

#include "window_steps.h"

namespace vdar {

// The centres of a block are split into kChains chains of consecutive
// centres searched side by side: each step of (c) waits on the result of
// the step before it, and independent chains keep the processor busy
// meanwhile (four chains, measured against eight from M = 5 to 63, were
// never faster). The prefixes of kChains blocks are built side by side for
// the same reason.
constexpr int kChains = 8;

// Unrolls a loop over the kChains chains completely, so that each one's
// state stays in registers.
static_assert(kChains == 8, "VDAR_UNROLL_CHAINS names the chain count");
#if defined(__clang__)
#define VDAR_UNROLL_CHAINS _Pragma("unroll 8")
#else
#define VDAR_UNROLL_CHAINS _Pragma("GCC unroll 8")
#endif

// The blocks (search_blocks.cpp): see BlockLayout in window_steps.h.
BlockLayout make_block_layout(int n, int max_half_width, bool compensated);
int block_start(const BlockLayout& layout, int k);

// The indices [begin, end) that block k's prefix covers.
struct PrefixRange {
  int begin;
  int end;
};
PrefixRange prefix_range(const BlockLayout& layout, int k, int n,
                         int max_half_width);

// The lowest and highest checkpoints of a block's compensation.
struct CompensationSpan {
  double lowest;
  double highest;
};

// The prefixes of the blocks ranges[0 .. blocks - 1] (blocks <= kChains),
// that of block l at buffer + l * slot_size and, where compensations is
// not null, its compensation's checkpoints at compensations + l *
// compensation_slot_size(slot_size), with that compensation's span in
// spans[l] (block_prefixes.cpp). compensation_at() gives entry i of a
// compensation from its checkpoints.
// One compensation in kCompensationStride is stored, so that a call
// touches a sixteenth of the pages of compensations it would otherwise
// (the test of compensated sums, which the block bound leaves few tests
// to, then adds up to 15 terms again for each of its two entries): vdp2w
// at n = 1e7, noise and walk, 16 against 1 (every compensation stored):
// 1.16-1.38x at M = 1e6, 1.05-1.11x at 3e6, 1.05-1.28x at M = n
// (bench/wide_windows.R --against=DIR with DIR the tree before).
constexpr int kCompensationStride = 16;
static_assert((kCompensationStride & (kCompensationStride - 1)) == 0,
              "checkpoints at a power of two");
wide compensation_slot_size(int slot_size);
double compensation_at(const double* x, const double* prefix,
                       const double* checkpoints, int origin, int i);
void build_prefixes(const double* x, const PrefixRange* ranges, int blocks,
                    double* buffer, double* compensations,
                    CompensationSpan* spans, int slot_size,
                    InterruptBudget* budget);

// The filter of a block's prefix (prefix_filter.cpp): an estimate d of a
// window's fresh sum F proves that F passes where d <= pass_at_most, that
// it fails where d > fail_above, and leaves the test open in between.
struct PrefixFilter {
  double pass_at_most;
  double fail_above;
};
PrefixFilter exact_filter(double threshold);
PrefixFilter make_prefix_filter(double scale, int longest_prefix,
                                double threshold, bool exact_prefix);
bool prefix_is_exact(const double* x, int begin, int end, double scale,
                     InterruptBudget* budget);

// The test of compensated sums (compensated_prefix.cpp): the slack of a
// block, -1 where the test does not apply to it, and a window's outcome,
// 1 it passes, 0 it fails, -1 open.
double compensated_slack(double scale, int longest_prefix, double threshold);
int compensated_outcome(const double* x, const double* prefix,
                        const double* checkpoints, int origin,
                        double threshold, double refine_slack,
                        WindowBounds w);

// The block bound (compensated_prefix.cpp): a filter for every window of
// at most longest_window terms in a block whose test of compensated sums
// applies (refine_slack >= 0), from the span of its compensation's
// checkpoints and its prefix's last entry (scale); and the
// filter that passes and fails what either of two proved filters does.
PrefixFilter compensated_block_filter(double threshold, double scale,
                                      int longest_window, double refine_slack,
                                      CompensationSpan span);
PrefixFilter either_filter(PrefixFilter a, PrefixFilter b);

}  // namespace vdar

#endif

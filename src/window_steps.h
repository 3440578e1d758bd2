// The steps of the smoother and of the map, each in the file named for it:
//   half_width_search.cpp    step 1, the largest passing half-width of
//                            every index (also the whole of the column map),
//                            its window tests decided from the block
//                            prefixes of search_prefixes.h (search_blocks,
//                            block_prefixes, prefix_filter and
//                            compensated_prefix.cpp);
//   direct_search.cpp        step 1 for the shortest windows;
//   start_chain_search.cpp   step 1 for short windows;
//   long_window_energy.cpp   the fresh energies of long windows;
//   peak_trimming.cpp        step 2, isolated peaks lowered;
//   window_means.cpp         step 3, windows widened along runs
//                            (window_bounds.h) and averaged by the stencil
//                            (stencil_means.h) or in groups (group_means.h);
//   narrow_window_means.cpp  step 3 for max_half_width = 2;
//   short_window_means.cpp   step 3 for the next few max_half_width;
//   path_router.cpp          which method each step takes.
// adaptive_windows.cpp runs them in order.
#ifndef VDAR_WINDOW_STEPS_H
#define VDAR_WINDOW_STEPS_H

#include "window_primitives.h"

namespace vdar {

// The methods a series can take (path_router.cpp gives the table of which
// runs when, and the build-time switches that force each one).
//  * The search of the centres whose windows are all unclipped: every
//    window summed afresh (direct_search.cpp), or afresh with the windows
//    of one start sharing its running sum (start_chain_search.cpp), each
//    centre on its own by
//    the filter (independent), or from its neighbour by the step of (c) of
//    half_width_search.cpp, in chains of centres side by side.
//  * The means: from the half-widths beside each index (narrow), from
//    those within M of each index and the stencil around it (short), by
//    the masked stencil over batches of bounds, or in groups of windows
//    with nearby starts.
enum class SearchPath { kDirect, kIndependent, kChains, kStartChains };
enum class MeansPath { kNarrow, kStencil, kGroups, kShort };
struct Paths {
  SearchPath search;
  bool clipped_chains;  // the centres whose windows reach an end in chains
  MeansPath means;
  bool avx2;          // the AVX2 versions of the vector loops
  bool avx512;        // the AVX-512 version of the window means
  bool exact_prefix;  // the filter may recognise a prefix summed exactly
  bool compensated;   // the prefixes have compensations, for open tests
  bool compensated_bound;  // and their span bounds the prefix's error
  int long_window;    // fresh sums of this many terms and more take
                      // long_window_energy()
  bool kept_chunks;   // compensated fresh sums keep their chunks' totals
};
Paths choose_paths(int n, int max_half_width);

// The sizes at which the router's choices change, for the callers that aim
// at both sides of them (the libFuzzer harness, the tests' hooks).
struct RouterEdges {
  int widest_direct;       // the direct search up to this max_half_width
  int widest_independent;  // the independent search up to this one
  int compensated_from;    // compensated prefixes from this one
  int long_window;         // Paths::long_window where there is AVX2
  int stencil_per_reach;   // the stencil from n >= this times M
  int clipped_chains_from; // clipped centres in chains from this M
  int widest_short;        // the short means from 3 up to this one
  int widest_short_portable;  // the same without AVX2
  int widest_direct_avx512;   // the direct search up to this one with
                              // AVX-512
  int start_chains_from;      // the start chains from this max_half_width
  int widest_start_chains;    // up to this one with AVX-512,
  int widest_start_chains_avx2;      // this one with AVX2,
  int widest_start_chains_portable;  // and this one without
  int widest_short_avx512;    // the short means up to this one with
                              // AVX-512
};
RouterEdges router_edges();

// Step 1. With h[0..n-1] set to 1, h[i] becomes the largest j <=
// max_half_width for which the windows of half-widths 2..j around i all
// pass the threshold, or 1. The search runs in stretches of consecutive
// centres, in order (so that the smoother can trim and average each one
// while its data are still in the cache): plan_search() cuts the series,
// search_stretch() searches stretch k, whose centres end before
// stretch_end(plan, k). scratch is a buffer of n doubles of which the
// search uses the last search_scratch_size(plan) only, and leaves the
// others alone; compensation_scratch, where the paths are compensated, a
// second one of compensation_scratch_size(n, M) doubles (or null: no
// compensations), which holds the checkpoints of a stretch's compensations
// and, after them, where Paths::kept_chunks, its fresh sums' kept chunk
// totals.
// grow_half_widths() runs every stretch.

// The filtered search's blocks (search_blocks.cpp). Block k of `count`
// holds the centres [start(k), start(k + 1)): the first `longer` blocks
// hold base + 1 of them, the others base. Its prefix covers the indices
// [max(0, start(k) - M + 1), min(n, start(k + 1) + M - 1)). A stretch is
// blocks_per_stretch consecutive blocks, whose prefixes are in the scratch
// buffer at once, each in a slot of slot_size doubles: eight of them when
// there are enough blocks for eight slots to fit in the buffer's n
// doubles, else fewer.
struct BlockLayout {
  int count;
  int base;
  int longer;
  int blocks_per_stretch;
  int slot_size;
};

// Where the router takes the direct search (max_half_width 2 .. the
// router's widest_direct, or widest_direct_avx512 with AVX-512, at most
// kDirectSearchWidest, the widest it has a version for), every tested
// window is summed afresh instead
// (direct_search.cpp), in stretches of kDirectStretch centres.
constexpr int kDirectSearchWidest = 6;
constexpr int kDirectStretch = 1 << 14;

struct SearchPlan {
  int n;
  int max_half_width;
  double threshold;
  int stretches;  // 0 when no window can pass
  Paths paths;
  bool direct;    // paths.search is kDirect or kStartChains
  BlockLayout layout;  // when not direct
  int longest_prefix;  // entries in the longest block prefix
};

SearchPlan plan_search(int n, double threshold, int max_half_width,
                       InterruptBudget* budget);
int stretch_end(const SearchPlan& plan, int k);
int search_scratch_size(const SearchPlan& plan);
void search_stretch(const double* x, const SearchPlan& plan, int k, int* h,
                    double* scratch, double* compensation_scratch,
                    InterruptBudget* budget);
void grow_half_widths(const double* x, int n, double threshold,
                      int max_half_width, int* h, double* scratch,
                      double* compensation_scratch, InterruptBudget* budget);

// The energy of x[lo..hi] summed afresh in increasing index order, as
// difference_energy() sums it, the same double, in vector lanes where the
// running sum's binade allows (long_window_energy.cpp): for the windows of
// Paths::long_window values and more.
double long_window_energy(const double* x, int lo, int hi, bool avx2);

// The lanes add long sums in chunks of kLongWindowChunk terms: the lanes'
// sums of a chunk are added once at its end, and the next chunk's binade
// waits on that (vdp2w's fresh sums at n = 1e6, 2e6 terms each, ns per
// term with AVX2: 32 terms 0.52, 256 terms 0.25, one term at a time 0.47;
// a chunk that leaves its binade is added term by term).
constexpr int kLongWindowChunk = 256;

// The same sum where the lanes' totals of whole chunks are kept, for the
// fresh sums of one stretch, which overlap (long_window_energy.cpp):
// totals[level * chunks + j] belongs to the chunk of terms (first_chunk +
// j) * kLongWindowChunk onwards and the running sum's binade of biased
// exponent top_exponent - level, and holds the running sum of the totals
// of its group of chunks up to it, computed with the group's first use.
// With AVX2 only.
struct ChunkTotals {
  double* totals;  // levels * chunks doubles, or null: nothing kept
  int first_chunk;
  int chunks;
  int top_exponent;
  int levels;
  int begin;  // the stretch's indices [begin, end)
  int end;
};
ChunkTotals chunk_totals_for(double* buffer, int begin, int end,
                             double threshold);
int chunk_totals_size(int terms);
double kept_long_window_energy(const double* x, int lo, int hi,
                               ChunkTotals* kept);

// The direct search of the centres first .. end - 1.
void search_directly(const double* x, int n, double threshold,
                     int max_half_width, int first, int end,
                     const Paths& paths, int* h, InterruptBudget* budget);

// The same by the start chains (start_chain_search.cpp), which have a
// version for every max_half_width from 2 to kStartChainsWidest; the plan
// is the direct search's (stretches of kDirectStretch centres).
constexpr int kStartChainsWidest = 20;
void search_start_chains(const double* x, int n, double threshold,
                         int max_half_width, int first, int end,
                         const Paths& paths, int* h, InterruptBudget* budget);

// Step 2 on the centres begin .. end - 1 of a series of n (1 <= begin,
// end <= n - 1), after those before begin: reads x[begin - 1 .. end] and
// h[begin - 1 .. end].
void trim_peaks(const double* x, int* h, int begin, int end,
                const Paths& paths, InterruptBudget* budget);

// Step 3 on the indices begin .. end - 1, after those before begin, with
// the state carried from one call to the next: reads h from begin - 1 and
// no further than end - 1 + max(max_half_width, 0) (within 0 .. n - 1),
// and writes out[begin .. end - 1].
struct WindowSweep {
  int run_start;    // run_start of the last index prepared
  int scanned_end;  // run end of the last batch's last index, capped
  // A running sum x[sum_lo] + ... + x[sum_hi] from +0.0, kept for windows
  // that share a start across groups and batches (sum_hi < sum_lo: none).
  int sum_lo;
  int sum_hi;
  double sum;
};
WindowSweep start_window_sweep();
void extend_and_average(const double* x, int n, int max_half_width,
                        const int* h, double* out, int begin, int end,
                        const Paths& paths, WindowSweep* sweep,
                        InterruptBudget* budget);

// Step 3 for max_half_width = 2, with the same reads and writes; it needs
// no state from one call to the next.
void average_narrow_windows(const double* x, int n, const int* h,
                            double* out, int begin, int end,
                            const Paths& paths, InterruptBudget* budget);

// Step 3 for 3 <= max_half_width <= kShortMeansWidest (the widest it has a
// version for), with the same reads and writes and no state either
// (short_window_means.cpp).
constexpr int kShortMeansWidest = 20;
void average_short_windows(const double* x, int n, int max_half_width,
                           const int* h, double* out, int begin, int end,
                           const Paths& paths, InterruptBudget* budget);

}  // namespace vdar

#endif

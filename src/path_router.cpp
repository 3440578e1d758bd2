// Which method each step of a series takes: the one place that decides.
//
// Every method gives the same bits (each file states its argument, and the
// tests compare every path with the straightforward method), so the choice
// is for speed alone. Gains: time of the call at n = 1e6 on a random walk
// at tolerance 2(M - 1)/(n - 1) with the path forced off (the next row that
// applies) over the time with it, measured side by side in one process on
// an AMD EPYC (Zen 3); vdp2w shows the search alone, vdpg the whole. The
// rows marked (*) were measured by bench/paths.R, which rebuilds every
// forced variant and prints this table's ratios again, on an AMD EPYC
// with AVX-512.
//
//  step    path          condition                  gain                 covering tests
//  search  direct        M <= kWidestDirect (4),    chains: 1.6-1.85x    test-direct-search.R
//                        or kWidestDirectAvx512     (vdp2w), 1.15-1.3x
//                        (6) with AVX-512 (where    (vdpg); independent:
//                        the start chains are
//                        forced off)
//                                                   1.13-1.26x (vdp2w);
//                                                   with AVX-512, vdpg
//                                                   at M = 5 / 6: walk
//                                                   1.1 / 1.0x, ramp at
//                                                   the ties 1.84 /
//                                                   1.5x
//  search  start chains  kStartChainsFrom (5) <=    the direct or the    test-start-chains.R,
//                        M <= kWidestStartChains    independent search:  test-path-router.R
//                        (20) with AVX-512,         vdpg walk / ramp at
//                        kWidestStartChainsAvx2     the ties, AVX-512
//                        (11) with AVX2, or         1.03-1.22 / 1.1-1.9x
//                        kWidestStartChainsPortable (1.0 at 19, 20 on the
//                        (6) without                walk), vdp2w 1.07-
//                                                   1.28x at 5 to 18;
//                                                   AVX2 1.0-1.1 / 1.2-
//                                                   1.7x; portable 1.0-
//                                                   1.05 / 1.1-1.2x
//  search  independent   AVX2, from the widest      chains: 1.06-1.46x   test-search-filter.R
//                        direct M + 1 to 16         (vdp2w), 1.0-1.2x    ("centres decided on
//                                                   (vdpg); at M = 32    their own ...")
//                                                   it loses 1.34x
//  search  chains        otherwise                  (eight side by side; test-search-filter.R
//                                                   four were 0.95-1.14x ("every shape ...")
//                                                   of eight: removed)
//  filter  exact prefix  per block, where the       ties on a ramp:      test-exact-prefix.R
//                        margin leaves a test open  vdp2w 30-250x,
//                        and every term is a        vdpg 3-11x
//                        multiple of the weight of
//                        the last bit of the
//                        prefix's end
//  filter  compensated   M >= kCompensatedFrom      plain prefixes (*):  test-wide-windows.R
//                        (8192): prefixes carry     vdp2w, n = 4e6 wave:
//                        their roundings' sums,     0.94-1.0x at 8192,
//                        and blocks are 16 M        2.9x faster at 16384,
//                        long; open tests go to     41x at 65536; forced
//                        the compensated sums       on at M = 1000 it
//                        before the fresh ones      loses 1.3x
//  fresh   AVX2 lanes    windows of kLongWindow     one term at a time:  test-wide-windows.R
//          (long)        (256) terms and more,      1.8x on the sums     ("long windows'
//                        where the processor has    (0.26 against 0.47   energies ..."),
//                        AVX2 (Paths::long_window)  ns a term); (*)      test-path-router.R
//                                                   vdp2w, n = 4e6 wave,
//                                                   plain prefixes: 1.21x
//                                                   at 16384, 1.51x at
//                                                   65536
//  search  clipped       M >= kClippedChainsFrom    one chain from the   test-wide-windows.R
//          chains        (8192): the centres whose  left neighbour:      ("every centre
//                        windows reach an end, in   vdp2w, n = 1e6:      clipped ..."),
//                        kChains chains as the      1.02x at 8192, 1.9x  test-path-router.R
//                        others are                 at 262144, 2.3-2.5x
//                                                   at M = n; ramp at
//                                                   ties 1.0x; (*) n =
//                                                   4e6 wave: 1.06x at
//                                                   8192, 1.16x at
//                                                   262144, 1.29x at n
//  fresh   kept chunk    compensated, with the      lanes' totals found  test-wide-windows.R
//          totals        lanes: each stretch keeps  afresh: vdp2w,       ("kept chunk
//                        its fresh sums' chunk      n = 1e7: 1.15x at    totals ...",
//                        totals per binade near T   M = 1e6, 3.6x at     "runs of kept
//                        (n <= kKeptChunksLongest), 3e6, 7x at M = n;    chunk totals ..."),
//                        as running sums per group  1.0x at n = 1e6;     test-path-router.R
//                        of 64 chunks, where runs   ramp 0.9-1.0x; the
//                        that stay in a binade are  runs against totals
//                        added at once              added one by one:
//                                                   n = 1e7, noise and
//                                                   walk, 1.0x at 1e6,
//                                                   1.45-1.55x at 3e6,
//                                                   2.5-2.6x at M = n;
//                                                   (*) n = 4e6 wave:
//                                                   0.94x at 8192, 1.30x
//                                                   at 1e6, 3.90x at n
//  filter  compensated   compensated blocks whose   the margin alone     test-wide-windows.R
//          bound         compensations' span and    (NO_COMPENSATED_     ("the block bound
//                        rounding stay below        BOUND): vdp2w, n =   ..."),
//                        2^-20 T: the span bounds   1e7: 1.35-1.43x at   test-path-router.R
//                        the prefix's rounding,     M = 1e6, 1.21-1.27x
//                        the longest window the     at 3e6, 1.0-1.07x
//                        fresh sums'                at 262144; ramp at
//                                                   ties 0.99-1.18x; (*)
//                                                   n = 4e6 wave: 0.98x
//                                                   at 8192, 1.19x at
//                                                   262144, 1.27x at
//                                                   1e6, 1.13x at n
//  step    SSE2 (c)      built for SSE2 (every      (compile-time; the   every file; CI runs
//          (chains)      x86-64), not portable      portable row holds   the portable build
//                                                   it with the lanes)
//  means   narrow        M = 2                      (its own method)     test-means-windows.R
//  means   short         3 <= M <= kWidestShort     the stencil (*):     test-means-windows.R
//                        (3) with AVX2, up to       vdpg, walk / ramp,   ("short windows ...",
//                        kWidestShortAvx512 (20)    1.59 / 1.40x at M =  "... in every lane
//                        with AVX-512,              3, 1.47 / 1.47 at    width ..."),
//                        kWidestShortPortable (4)   4, 1.33 / 1.29 at    test-path-router.R
//                        without; any n             5, 1.17 / 1.07 at
//                                                   8, 1.01 / 1.02 at
//                                                   12 (two vectors);
//                                                   with AVX-512 at 13
//                                                   to 20: walk 1.0-
//                                                   1.14, noise 0.95-
//                                                   1.05, ramp 1.17-
//                                                   1.24; AVX2 alone at
//                                                   3: walk 1.23, ramp
//                                                   1.35 (at 4 to 12
//                                                   0.80-0.89 on the
//                                                   walk);
//                                                   portable, groups:
//                                                   1.55x at 3, 1.11 at
//                                                   4, 0.99 at 5
//  means   stencil       AVX2, M past the short     groups: 1.05-1.3x    test-means-windows.R
//                        means, n >= 64 M
//                                                   (vdpg); without
//                                                   AVX2 it loses 1.3-4x
//  means   groups        otherwise                                       test-means-windows.R
//  means   AVX-512       the processor has          AVX2 (*): vdpg       every file (the
//                        AVX-512 F, DQ, VL and BW   1.15x at M = 10,     default build there);
//                                                   1.24x at 50, 1.42x   forced off in
//                                                   at 1000              independent-stencil
//  lanes   AVX2          the processor has AVX2     portable: 1.2-1.7x   every file; CI runs
//                                                   (vdpg)               the portable build
//  lanes   AVX-512       the processor has AVX-512  AVX2: vdpg 1.05-     test-direct-search.R,
//          (direct,      F, DQ, VL and BW (the      1.13x at M = 2 (0.96 test-means-windows.R
//          narrow,       means' condition)          to 1.13 (*)), 1.1x   ("... in every lane
//          trimming)                                at 3 and 4 (1.31,    width ..."), every
//                                                   1.37 (*) with the    file (the default
//                                                   short means' lanes), build there)
//                                                   1.03x from 13
//                                                   (trimming alone;
//                                                   bench/small_
//                                                   windows.R)
//
// Build-time switches force a path wherever it can run, so that the tests
// reach each one on any processor, set from a user Makevars as
// tools/Makevars.portable sets VDAR_PORTABLE_ONLY (.ci/run runs the core's
// tests on each):
//   -DVDAR_FORCE_SEARCH_DIRECT       the direct search for every M <= 6 (it
//                                    has no version for wider windows)
//   -DVDAR_FORCE_SEARCH_INDEPENDENT  the independent search at every M
//                                    (AVX2 only; the chains without)
//   -DVDAR_FORCE_SEARCH_CHAINS       the chains at every M
//   -DVDAR_FORCE_SEARCH_START_CHAINS the start chains for every M <= 20
//   -DVDAR_FORCE_NO_START_CHAINS     no start chains (the direct, the
//                                    independent or the chains; also
//                                    under the three switches above)
//   -DVDAR_FORCE_CLIPPED_IN_ORDER    clipped centres in one chain at every M
//   -DVDAR_FORCE_CLIPPED_CHAINS      clipped centres in chains at every M > 4
//   -DVDAR_FORCE_MEANS_STENCIL       the stencil at every M >= 2
//   -DVDAR_FORCE_MEANS_GROUPS        the groups at every M >= 2
//   -DVDAR_FORCE_NO_SHORT_MEANS      no short means (the stencil or the
//                                    groups from M = 3)
//   -DVDAR_FORCE_NO_EXACT_PREFIX     open tests never take the exact prefix
//   -DVDAR_FORCE_COMPENSATED         compensated prefixes at every M > 4
//   -DVDAR_FORCE_NO_COMPENSATION     no compensated prefixes
//   -DVDAR_NO_AVX512                 AVX2's means, direct search and
//                                    trimming where AVX-512 is present
//   -DVDAR_FORCE_NO_LONG_WINDOW_LANES  every fresh sum one term at a time
//   -DVDAR_FORCE_NO_KEPT_CHUNKS      no chunk totals kept between fresh sums
//   -DVDAR_FORCE_NO_COMPENSATED_BOUND  compensated blocks filtered by the
//                                    prefix's margin alone
//   -DVDAR_PORTABLE_ONLY             no AVX2 nor AVX-512 (and the plain
//                                    step of (c))
#include "window_steps.h"

#include <climits>

namespace vdar {

namespace {

// The widest M at which the direct search beats the filtered one (it has
// versions up to kDirectSearchWidest), with AVX2's lanes and with
// AVX-512's: vdpg with the direct search over the independent one, M = 5
// and 6, walk 1.1x and 1.0x, noise 1.13x and 1.0x, ramp at the ties
// 1.84x and 1.5x with AVX-512; with AVX2 alone walk 0.79x and 0.72x
// (bench/small_windows.R).
constexpr int kWidestDirect = 4;
constexpr int kWidestDirectAvx512 = 6;
static_assert(kWidestDirect <= kDirectSearchWidest &&
                  kWidestDirectAvx512 <= kDirectSearchWidest,
              "the direct search has a version for every M it is chosen at");
// The start chains (start_chain_search.cpp) from this M up to the widest
// for the processor's lanes, where they beat the direct search (below
// kStartChainsFrom it is at par or faster: walk 0.96-1.1x at M = 2 to 4)
// and the independent one. vdpg, start chains over the path before them,
// n = 1e6 at the ties' tolerance (bench/small_windows.R against the tree
// before them, with VDAR_DEFINES = -DVDAR_NO_AVX512 for AVX2's lanes and
// -DVDAR_PORTABLE_ONLY for the portable ones; ratios of times):
//   AVX-512  walk 0.82-0.97 at 5 to 18, 1.0 at 19 and 20; noise 0.83-0.98;
//            ramp 0.53-0.91 (the direct search's end at 6 on the ties);
//            two runs; vdp2w walk and noise 0.78-0.93 at 5 to 18, 1.02
//            at 20;
//   AVX2     walk 0.91-0.96 at 5 to 7, 1.0 at 8 to 11, 1.06 at 12 and
//            1.13-1.25 beyond; ramp 0.59-0.81 at 5 to 11, 0.82-0.95 to 18;
//   portable walk 0.95 at 5, 1.01 at 6, 1.08 at 7, 1.2 at 8; ramp 0.83 at
//            5, 0.91 at 6, 0.97 at 7, 1.05 at 8.
constexpr int kStartChainsFrom = 5;
constexpr int kWidestStartChains = 20;
constexpr int kWidestStartChainsAvx2 = 11;
constexpr int kWidestStartChainsPortable = 6;
static_assert(kWidestStartChains <= kStartChainsWidest &&
                  kWidestStartChainsAvx2 <= kStartChainsWidest &&
                  kWidestStartChainsPortable <= kStartChainsWidest,
              "the start chains have a version for every M they are chosen at");
// The widest M at which testing every half-width of each centre on its own
// beats the step of (c), with AVX2's four lanes.
constexpr int kWidestIndependent = 16;
// From this M the prefixes carry their compensations (a second buffer of
// n doubles, and 6 more additions per prefix entry), which decide the
// tests that the margin leaves open at wide windows. vdp2w at n = 1e7 on
// noise, compensated against plain: 1.15-1.3x slower at M = 1000 to 4000,
// 1.1x at 8192, 2.1x faster at 16384 and 40x at 131072 (bench/paths.R).
constexpr int kCompensatedFrom = 8192;
// The stencil sums the windows near the series' ends one by one (about
// 4 M^2 additions in single chains): below this many values per unit of M
// the groups are the faster.
constexpr int kStencilPerReach = 64;
// The widest M whose means take the short method (short_window_means.cpp),
// with AVX-512, with AVX2 and without: beyond them the stencil or the
// groups, which share the runs' scans over batches, are the faster
// (bench/small_windows.R against the tree before the short method, and
// with VDAR_DEFINES = -DVDAR_PORTABLE_ONLY for the portable build). With
// AVX-512, whose eight lanes sum four vectors side by side, vdpg at
// n = 1e6 on the ties' tolerance, the stencil's time over the short
// means': walk 1.0-1.14, noise 0.95-1.05, ramp 1.17-1.24 at M = 13
// to 20 (bench/small_windows.R against the tree before them); the ramp's
// step from 12 to 13 went from 1.20 to 1.04-1.08. With AVX2's lanes alone
// (VDAR_DEFINES = -DVDAR_NO_AVX512, against the same tree with no short
// means for AVX2): the stencil's time over the short means' at
// M = 3 walk 1.23, noise 1.20, ramp 1.35; at 4 to 12 walk and noise
// 0.80-0.89, ramp 1.22 at 4 to 1.0 at 11.
constexpr int kWidestShortAvx512 = 20;
constexpr int kWidestShort = 3;
constexpr int kWidestShortPortable = 4;
static_assert(kWidestShortAvx512 <= kShortMeansWidest &&
                  kWidestShort <= kShortMeansWidest &&
                  kWidestShortPortable <= kShortMeansWidest,
              "the short means have a version for every M they are chosen at");
// Fresh sums of this many terms and more go to AVX2's lanes (0.26 against
// 0.47 ns a term at 2e6 terms; one chunk of the lanes is 256 terms, and
// shorter windows add one term at a time in any case). Without AVX2 the
// two-lane version is slower than the plain chain (0.57 against 0.47 ns a
// term), and AVX-512's eight lanes are slower than AVX2's four (0.80
// against 0.25): AVX2 or the plain chain.
constexpr int kLongWindow = 256;
constexpr int kNoLongWindow = INT_MAX;  // no fresh sum is that long
// From this M the centres whose windows reach an end of the series (the
// M - 1 at each end, every centre where M >= n / 2) are searched in
// chains side by side, as the unclipped ones are, instead of in one chain
// from the left neighbour. vdp2w at n = 1e6, walk, noise, wave, chains
// against one chain: 1.0x at 2048, 1.02x at 8192, 1.1x at 32768, 1.2x at
// 65536, 1.9x at 262144, 2.3-2.5x at M = n; on the ramp at the tie
// tolerance 1.0x (bench/wide_windows.R
// --define=-DVDAR_FORCE_CLIPPED_IN_ORDER).
constexpr int kClippedChainsFrom = 8192;
// The chunk totals kept by the fresh sums of compensated stretches take
// n / 16 + 32 doubles more beside the compensations' n at most: up to this
// n, so that the two fit in one buffer of at most INT_MAX doubles.
constexpr int kKeptChunksLongest = 2021161000;

SearchPath choose_search(int max_half_width, bool avx2) {
  // AVX-512's lanes where the means take them (choose_paths()).
  const bool avx512 = avx2 && processor_has_avx512();
#if defined(VDAR_FORCE_SEARCH_DIRECT)
  if (max_half_width <= kDirectSearchWidest) return SearchPath::kDirect;
#endif
#if defined(VDAR_FORCE_SEARCH_START_CHAINS)
  if (max_half_width >= 2 && max_half_width <= kStartChainsWidest) {
    return SearchPath::kStartChains;
  }
#elif !defined(VDAR_FORCE_NO_START_CHAINS) && \
    !defined(VDAR_FORCE_SEARCH_INDEPENDENT) && \
    !defined(VDAR_FORCE_SEARCH_CHAINS) && !defined(VDAR_FORCE_SEARCH_DIRECT)
  const int widest_start_chains =
      avx512 ? kWidestStartChains
             : avx2 ? kWidestStartChainsAvx2 : kWidestStartChainsPortable;
  if (max_half_width >= kStartChainsFrom &&
      max_half_width <= widest_start_chains) {
    return SearchPath::kStartChains;
  }
#endif
#if defined(VDAR_FORCE_SEARCH_INDEPENDENT)
  (void)avx512;
  return avx2 ? SearchPath::kIndependent : SearchPath::kChains;
#elif defined(VDAR_FORCE_SEARCH_CHAINS)
  (void)avx2;
  (void)avx512;
  return SearchPath::kChains;
#else
  if (max_half_width <= (avx512 ? kWidestDirectAvx512 : kWidestDirect)) {
    return SearchPath::kDirect;
  }
  if (avx2 && max_half_width <= kWidestIndependent) {
    return SearchPath::kIndependent;
  }
  return SearchPath::kChains;
#endif
}

MeansPath choose_means(int n, int max_half_width, bool avx2, bool avx512) {
  (void)avx512;  // unread under the switches that force the means
#if !defined(VDAR_FORCE_MEANS_STENCIL) && !defined(VDAR_FORCE_MEANS_GROUPS)
  if (max_half_width == 2) return MeansPath::kNarrow;
#if !defined(VDAR_FORCE_NO_SHORT_MEANS)
  const int widest_short = avx512 ? kWidestShortAvx512
                           : avx2 ? kWidestShort
                                  : kWidestShortPortable;
  if (max_half_width >= 3 && max_half_width <= widest_short) {
    return MeansPath::kShort;
  }
#endif
#endif
#if defined(VDAR_FORCE_MEANS_STENCIL)
  if (max_half_width >= 2) return MeansPath::kStencil;
#elif defined(VDAR_FORCE_MEANS_GROUPS)
  return MeansPath::kGroups;
#endif
  const bool long_enough =
      max_half_width >= 1 &&
      wide(max_half_width) * kStencilPerReach <= wide(n);
  return avx2 && long_enough ? MeansPath::kStencil : MeansPath::kGroups;
}

}  // namespace

Paths choose_paths(int n, int max_half_width) {
  Paths paths;
  paths.avx2 = processor_has_avx2();
  paths.avx512 = paths.avx2 && processor_has_avx512();
  paths.search = choose_search(max_half_width, paths.avx2);
  // The direct search and the start chains search every centre themselves.
  const bool filtered = paths.search != SearchPath::kDirect &&
                        paths.search != SearchPath::kStartChains;
  paths.clipped_chains = filtered && max_half_width >= kClippedChainsFrom;
#if defined(VDAR_FORCE_CLIPPED_IN_ORDER)
  paths.clipped_chains = false;
#elif defined(VDAR_FORCE_CLIPPED_CHAINS)
  paths.clipped_chains = filtered;
#endif
  paths.means = choose_means(n, max_half_width, paths.avx2, paths.avx512);
#if defined(VDAR_FORCE_NO_EXACT_PREFIX)
  paths.exact_prefix = false;
#else
  paths.exact_prefix = true;
#endif
  paths.compensated = filtered && max_half_width >= kCompensatedFrom;
#if defined(VDAR_FORCE_COMPENSATED)
  paths.compensated = filtered;
#elif defined(VDAR_FORCE_NO_COMPENSATION)
  paths.compensated = false;
#endif
  paths.compensated_bound = paths.compensated;
#if defined(VDAR_FORCE_NO_COMPENSATED_BOUND)
  paths.compensated_bound = false;
#endif
  paths.long_window = paths.avx2 ? kLongWindow : kNoLongWindow;
#if defined(VDAR_FORCE_NO_LONG_WINDOW_LANES)
  paths.long_window = kNoLongWindow;
#endif
  paths.kept_chunks = paths.compensated &&
                      paths.long_window != kNoLongWindow &&
                      n <= kKeptChunksLongest;
#if defined(VDAR_FORCE_NO_KEPT_CHUNKS)
  paths.kept_chunks = false;
#endif
  return paths;
}

RouterEdges router_edges() {
  return RouterEdges{kWidestDirect,        kWidestIndependent,
                     kCompensatedFrom,     kLongWindow,
                     kStencilPerReach,     kClippedChainsFrom,
                     kWidestShort,         kWidestShortPortable,
                     kWidestDirectAvx512,  kStartChainsFrom,
                     kWidestStartChains,   kWidestStartChainsAvx2,
                     kWidestStartChainsPortable, kWidestShortAvx512};
}

}  // namespace vdar

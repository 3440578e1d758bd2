// Which method each step of a series takes: the one place that decides.
//
// Every method gives the same bits (each file states its argument, and the
// tests compare every path with the straightforward method), so the choice
// is for speed alone. Gains are of the whole vdpg() call at n = 1e6 on a
// random walk, against the next choice down (measured side by side by
// forcing each path; bench/benchmark.R prints the forced builds' ratios).
//
//  step    path           condition                    gain     tests
//  search  direct         M <= kWidestDirect (4)       @DIR@   test-direct-search.R
//  search  independent    AVX2, M <= 16                @IND@   test-fast-methods.R
//  search  four runs      otherwise, M < 64            @FOUR@  test-search-filter.R
//  search  eight runs     otherwise                    @EIGHT@ test-search-filter.R
//  filter  exact prefix   per block, where the margin  @EXACT@ test-search-filter.R
//                         leaves a test open and every
//                         term is a multiple of the
//                         last bit of the prefix's end
//  means   narrow         M = 2                        @NAR@   test-means-windows.R
//  means   stencil        AVX2, M >= 3, n >= 64 M      @STEN@  test-means-windows.R
//  means   groups         otherwise                    @GRP@   test-means-windows.R
//  lanes   AVX2           the processor has AVX2       @AVX@   every file, and the
//                                                              portable build
//
// Build-time switches force a path wherever it can run, so that the tests
// reach each one on any processor (user Makevars, as tools/Makevars.portable
// passes VDAR_PORTABLE_ONLY; .ci/run runs the core's tests on each):
//   -DVDAR_FORCE_SEARCH_DIRECT       the direct search for M <= 4 (it has no
//                                    version for wider windows)
//   -DVDAR_FORCE_SEARCH_INDEPENDENT  the independent search at every M (AVX2
//                                    only; four runs without)
//   -DVDAR_FORCE_SEARCH_FOUR_RUNS    four runs at every M
//   -DVDAR_FORCE_SEARCH_EIGHT_RUNS   eight runs at every M
//   -DVDAR_FORCE_MEANS_STENCIL       the stencil at every M >= 2
//   -DVDAR_FORCE_MEANS_GROUPS        the groups at every M >= 2
//   -DVDAR_FORCE_NO_EXACT_PREFIX     open tests always go to the fresh sums
//   -DVDAR_PORTABLE_ONLY             no AVX2 (and the plain step of (c))
#include "window_steps.h"

namespace vdar {

namespace {

// The widest M at which testing every half-width of each centre on its own
// beats the step of (c), with AVX2's four lanes.
constexpr int kWidestIndependent = 16;
// From this M on, eight runs side by side beat four.
constexpr int kEightRunsFrom = 64;
// The stencil sums the windows near the series' ends one by one (about
// 4 M^2 additions in single chains): below this many values per unit of M
// the groups are the faster.
constexpr int kStencilPerReach = 64;

SearchPath choose_search(int max_half_width, bool avx2) {
#if defined(VDAR_FORCE_SEARCH_DIRECT)
  if (max_half_width <= kWidestDirect) return SearchPath::kDirect;
#endif
#if defined(VDAR_FORCE_SEARCH_INDEPENDENT)
  if (avx2) return SearchPath::kIndependent;
  return SearchPath::kFourRuns;
#elif defined(VDAR_FORCE_SEARCH_FOUR_RUNS)
  return SearchPath::kFourRuns;
#elif defined(VDAR_FORCE_SEARCH_EIGHT_RUNS)
  return SearchPath::kEightRuns;
#else
  if (max_half_width <= kWidestDirect) return SearchPath::kDirect;
  if (avx2 && max_half_width <= kWidestIndependent) {
    return SearchPath::kIndependent;
  }
  if (max_half_width < kEightRunsFrom) return SearchPath::kFourRuns;
  return SearchPath::kEightRuns;
#endif
}

MeansPath choose_means(int n, int max_half_width, bool avx2) {
  if (max_half_width == 2) {
#if !defined(VDAR_FORCE_MEANS_STENCIL) && !defined(VDAR_FORCE_MEANS_GROUPS)
    return MeansPath::kNarrow;
#endif
  }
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
  paths.search = choose_search(max_half_width, paths.avx2);
  paths.means = choose_means(n, max_half_width, paths.avx2);
#if defined(VDAR_FORCE_NO_EXACT_PREFIX)
  paths.exact_prefix = false;
#else
  paths.exact_prefix = true;
#endif
  return paths;
}

}  // namespace vdar

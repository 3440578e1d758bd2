# The half-width search decides most window tests from prefix sums: a test
# passes or fails by the prefix difference only where an error bound proves
# that the fresh in-order sum gives the same answer, and is summed afresh
# otherwise. These cases put the threshold on, and one double beside, the
# energies of windows that centres test, in series where a prefix
# difference errs by many units in the last place of those energies: a
# margin smaller than the bound, or none, then changes half-widths.

# Rough on a far larger scale first, then quiet: prefix sums are dominated
# by the loud start, so that their differences over the quiet windows carry
# rounding errors far above those of the windows' own sums.
loud_start_series <- function(n, loud = sample(5:60, 1)) {
  quiet <- switch(sample(3, 1),
    cumsum(rnorm(n - loud)),
    rnorm(n - loud),
    sin(seq_len(n - loud) / 40) + rnorm(n - loud, sd = 0.1))
  c(rnorm(loud) * 10^sample(3:7, 1), quiet)
}

# For centres drawn from `centres`, the window of half-width h[c] or
# h[c] + 1 (h from the reference at a first tolerance), whose energy then
# sets the threshold, on it or one double beside it. Compares both routines
# with the reference at each such tolerance.
expect_exact_at_tested_windows <- function(x, m, centres, draws, label) {
  n <- length(x)
  total <- lit_energy(x, 0, n - 1)
  start_tol <- 2 * (m - 1) / (n - 1) * sample(c(1e-6, 1e-4, 1e-2), 1)
  h <- reference_vdp2w(matrix(x), start_tol, m)
  for (draw in seq_len(draws)) {
    c <- if (length(centres) == 1) centres else sample(centres, 1)
    j <- min(m, max(2, h[c + 1] + sample(0:1, 1)))
    expect_exact_beside_window(x, total, m, c, j, label)
  }
}

test_that("thresholds at tested windows after a loud start give the reference's half-widths", {
  skip_without_reference()
  set.seed(101)
  for (case in 1:40) {
    n <- sample(1500:4000, 1)
    x <- loud_start_series(n)
    m <- sample(c(2, 3, 5, sample(6:60, 2)), 1)
    expect_exact_at_tested_windows(x, m, (n %/% 2):(n - 1), 3,
                                   sprintf("case %d", case))
  }
})

# A burst at the start of a block, and thresholds on windows near the
# blocks' edges and in their middle, check every block's filter.
test_that("thresholds at tested windows in long series of many blocks give the reference's half-widths", {
  skip_without_reference()
  set.seed(102)
  for (case in 1:8) {
    # From 9 blocks of the shortest length, more than one stretch of
    # kChains blocks, up to about 20 of them.
    many <- (core_edge("search_chains") + 1) * core_edge("search_block")
    n <- sample(c(sample(many + 136:8136, 1), sample(many + 33136:43136, 1)), 1)
    m <- sample(c(2, 4, sample(5:40, 2)), 1)
    x <- cumsum(rnorm(n)) * sample(c(1, 0.01), 1)
    starts <- block_starts(n, m)
    for (s in sample(starts, min(length(starts), 3))) {
      burst <- s + seq_len(sample(5:40, 1))
      burst <- burst[burst <= n]
      x[burst] <- x[burst] + rnorm(length(burst)) * 1e5
    }
    near_edges <- c(outer(starts, -(m + 2):(m + 2), "+"))
    near_edges <- near_edges[near_edges >= 0 & near_edges < n]
    expect_exact_at_tested_windows(x, m, near_edges, 2,
                                   sprintf("case %d, near block edges", case))
    expect_exact_at_tested_windows(x, m, sample(0:(n - 1), 50), 1,
                                   sprintf("case %d, anywhere", case))
  }
})

test_that("the search equals the reference on every shape of series and block", {
  skip_without_reference()
  set.seed(103)
  # Series shorter than a window, with no centre whose windows are all
  # unclipped or only a few, with too few such centres for the lanes, and
  # with block counts from one to more than eight, and the chains' tails
  # (kChains chains of centres once a block has kChains * kShortestChain
  # unclipped ones). The sizes follow the core's edges: blocks of at least
  # `block` centres and of `per_m` M, which decides their length from
  # M = block / per_m + 1 on.
  block <- core_edge("search_block")
  per_m <- core_edge("search_block_per_half_width")
  chains <- core_edge("search_chains")
  chained <- chains * core_edge("search_shortest_chain")
  independent_widest <- core_edge("search_independent_widest")
  even_m <- block %/% per_m
  shapes <- rbind(
    data.frame(n = c(1, 2, 3, 7, 8, 9, 17, 18, 19),
               m = c(2, 2, 2, 4, 4, 4, 9, 9, 9)),
    # chained unclipped centres, then chained + 3 and + 6: chains' tails.
    data.frame(n = 2 * (c(23, 22, 21) - 1) + chained + c(0, 3, 6),
               m = c(23, 22, 21)),
    # One block, shorter than the shortest and of its length.
    data.frame(n = block + c(-1, 0), m = c(2, 3)),
    # Two blocks, or one where M makes them longer than block.
    data.frame(n = 2 * block + c(-1, 0, 1), m = even_m + c(0, 0, 1)),
    # One block more than a stretch of kChains.
    data.frame(n = (chains + 1) * block + c(-1, 0, 1), m = c(2, 2, 3)),
    # Ten blocks; blocks of per_m M: just short of four, and one and a
    # quarter.
    data.frame(n = c(10 * block + 40, 4 * per_m * 129 - 24,
                     5 * per_m * 250 / 4),
               m = c(even_m, 129, 250)),
    # Half of chained unclipped centres, and one either side.
    data.frame(n = 2 * (independent_widest + 1 - 1) + chained / 2 + c(-1, 0, 1),
               m = rep(independent_widest + 1, 3)),
    # Just short of two blocks.
    data.frame(n = 2 * block - 2, m = even_m - 1))
  for (i in seq_len(nrow(shapes))) {
    n <- shapes$n[i]
    m <- shapes$m[i]
    x <- switch(1 + i %% 3, cumsum(rnorm(n)), rnorm(n),
                sin(seq_len(n) / 50) + rnorm(n, sd = 0.01))
    total <- lit_energy(x, 0, n - 1)
    tols <- c(2 * (m - 1) / max(1, n - 1), 0.5, 1e-3)
    if (n >= 2) {
      c <- sample(0:(n - 1), 1)
      tols <- c(tols, threshold_tolerance(total, window_energy(x, c, m), 0))
    }
    for (tol in tols) {
      info <- sprintf("n = %d, m = %d, tolerance = %.17g", n, m, tol)
      expect_routines_match_reference(x, tol, m, info)
    }
  }
})

test_that("blocks whose prefix the filter cannot use are searched exactly", {
  skip_without_reference()
  set.seed(104)
  # Blocks of zeros (every energy exactly 0), blocks whose prefix overflows
  # or is too small for a relative margin, and a tolerance of 0.
  n <- 40000
  m <- 7
  walk <- cumsum(rnorm(n))
  series <- list(
    zeros_first = c(rep(3, 20000), walk[1:20000]),
    overflowing = c(walk[1:20000] * 1e153, walk[1:20000]),
    huge_prefix = c(walk[1:20000] * 1e140, walk[1:20000]),
    tiny = walk * 1e-140,
    subnormal_squares = walk * 1e-161)
  for (name in names(series)) {
    x <- series[[name]]
    total <- lit_energy(x, 0, n - 1)
    tols <- c(0, 2 * (m - 1) / (n - 1), 1e-6)
    for (c in sample(0:(n - 1), 2)) {
      tie <- threshold_tolerance(total, window_energy(x, c, sample(2:m, 1)), 0)
      tols <- c(tols, tie)
    }
    for (tol in tols) {
      info <- sprintf("%s, tolerance = %.17g", name, tol)
      expect_routines_match_reference(x, tol, m, info)
    }
  }
})

# Up to a max_half_width of 16 with AVX2 (never without), the search
# decides each centre whose windows are unclipped on its own: h[c] is 1 plus the
# number of half-widths 2 .. max_half_width whose filter test passes, where
# every test is proved, and a centre with any test left open is searched
# alone by bisection; above that, each centre comes from its neighbour's.
# Both sides of both of those max_half_widths; a loud start, which leaves
# the tests of the quiet part open, a walk, whose tests are nearly all
# proved, and a walk with bursts, which leaves some centres open among
# proved ones; lengths that leave centres after the last group (eight or
# sixteen centres);
# thresholds on and beside the energies of the windows of half-widths h[c]
# and h[c] + 1. An open test counted as a pass or as a failure, or a count
# off by one, changes half-widths.
test_that("centres decided on their own at small max_half_width give the reference's half-widths", {
  skip_without_reference()
  set.seed(105)
  widest <- core_edge("search_independent_widest")
  for (m in c(2, 3, 4, 5, 6, 7, 11, widest + (-1:2))) {
    for (shape in c("loud start", "walk", "walk with bursts")) {
      n <- sample(900:5000, 1)
      x <- switch(shape,
        "loud start" = loud_start_series(n),
        "walk" = cumsum(rnorm(n)),
        "walk with bursts" = {
          walk <- cumsum(rnorm(n))
          burst <- sample(n, 4)
          walk[burst] <- walk[burst] + rnorm(4) * 1e4
          walk
        })
      expect_exact_at_tested_windows(x, m, (n %/% 4):(n - 1), 3,
                                     sprintf("m = %d, %s", m, shape))
    }
  }
})

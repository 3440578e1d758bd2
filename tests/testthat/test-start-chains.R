# From max_half_width 2 to 20 the search may sum every tested window afresh
# with the windows of one start sharing its running sum
# (src/start_chain_search.cpp): the starts in vector lanes, in blocks of
# 256 centres, the centres near both ends and after the last whole vector
# of a stretch one by one. These series put every edge of the blocks and
# lanes in play, with thresholds on and one double beside the energies of
# windows tested there.

start_chains <- function(x, tol, m, lanes) {
  .Call("start_chain_half_widths", x, tol, as.integer(m), as.integer(lanes),
        PACKAGE = "vdar_core_hooks")
}

test_that("the start chains give the reference's half-widths at every edge of the blocks, in every lane width", {
  skip_without_reference()
  skip_without_core_hooks()
  set.seed(211)
  block <- core_edge("start_block")
  for (m in 2:core_edge("start_chains_versions")) {
    reach <- m - 1
    # Blocks start at centre reach; the lanes stop where the last vector
    # of starts would read past x[n - 1] (n - 2 reach - width + 2 for
    # vectors of 2, 4 and 8).
    for (n in c(2 * m - 1, 3 * reach + 18,
                reach + 2 * block + 2 * reach + sample(0:9, 1))) {
      x <- round(cumsum(rnorm(n)), 1)
      total <- lit_energy(x, 0, n - 1)
      edges <- c(reach, reach + 1, reach + 7, reach + 8, reach + block - 1,
                 reach + block, reach + 2 * block - 1, n - 2 * reach - 9,
                 n - 2 * reach - 5, n - 2 * reach - 1, n - m, n - 1)
      centres <- unique(pmin(n - 1, pmax(0, edges)))
      tols <- unlist(lapply(centres, function(c) {
        j <- sample(2:m, 1)
        lapply(sample(c(-1, 0, 1), 2), function(steps) {
          threshold_tolerance(total, window_energy(x, c, j), steps)
        })
      }))
      for (tol in c(tols, adaptive_tolerance(n, m))) {
        expected <- reference_vdp2w(matrix(x), tol, m)[, 1]
        for (lanes in 0:2) {
          got <- start_chains(x, tol, m, lanes)
          if (is.null(got)) next
          expect_identical(got, expected,
                           info = sprintf("n = %d, m = %d, tolerance = %g, lanes %d",
                                          n, m, tol, lanes))
        }
      }
    }
  }
})

test_that("the start chains find each centre's first failure on ties, from either side of a step", {
  skip_without_reference()
  skip_without_core_hooks()
  # A ramp with one step: every window has energy 2j - 2, with the
  # threshold on 2(M - 1) or a double either side of it, except those
  # over the step, which fail from the half-width where they first reach
  # it, from the left or the right of their centre.
  n <- 700
  for (m in c(2, 3, 8, 13, 20)) {
    for (step_at in c(m + 3, 300)) {
      x <- as.double(seq_len(n))
      x[step_at:n] <- x[step_at:n] + 0.5
      total <- lit_energy(x, 0, n - 1)
      for (steps in c(-1, 0, 1)) {
        tol <- threshold_tolerance(total, 2 * (m - 1), steps)
        if (is.null(tol)) next
        expected <- reference_vdp2w(matrix(x), tol, m)[, 1]
        for (lanes in 0:2) {
          got <- start_chains(x, tol, m, lanes)
          if (is.null(got)) next
          expect_identical(got, expected,
                           info = sprintf("m = %d, step at %d, %+d, lanes %d",
                                          m, step_at, steps, lanes))
        }
      }
    }
  }
})

test_that("the start chains' stretches give the reference's results on both sides of their ends", {
  skip_without_reference()
  set.seed(213)
  # The search runs in stretches of 16384 centres, each with its own
  # blocks and its tail one by one: ties beside the first stretch's end.
  stretch <- core_edge("direct_stretch")
  for (m in c(7, 12, 20)) {
    n <- stretch + 2 * m + 1
    x <- round(cumsum(rnorm(n)), 1)
    total <- lit_energy(x, 0, n - 1)
    for (c in stretch + c(-9, -1, 0, 1)) {
      j <- sample(2:m, 1)
      tol <- threshold_tolerance(total, window_energy(x, c, j), sample(c(-1, 0, 1), 1))
      if (is.null(tol)) next
      expect_routines_match_reference(x, tol, m,
                                      sprintf("m = %d, centre %d, half-width %d", m, c, j))
    }
  }
})

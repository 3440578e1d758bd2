# Up to max_half_width 4 (6 with AVX-512 where the start chains are forced
# off; from 5 the routines take the start chains) the search sums every
# tested window afresh, in vector lanes of consecutive centres, with the centres
# near both ends and those after the last whole group of lanes in a stretch
# of 16384 centres searched one by one; from M = 5 a group stops at the
# half-width where every lane has failed. These series put every such edge in play, with
# thresholds on and one double beside the energies of windows that are
# tested there.

test_that("the shortest windows give the reference's half-widths at every edge of the lanes", {
  skip_without_reference()
  set.seed(201)
  stretch <- core_edge("direct_stretch")
  for (m in 2:core_edge("direct_versions")) {
    reach <- m - 1
    lengths <- c(1, 2, 3, 2 * m - 2, 2 * m - 1, 2 * m, 2 * reach + 1 + 7:9,
                 2 * reach + 1 + c(15:17, 32), 100,
                 stretch + 2 * reach + c(-1, 0, 1))
    for (n in lengths) {
      x <- cumsum(rnorm(n))
      total <- lit_energy(x, 0, n - 1)
      # Centres at the lanes' edges: the first and last unclipped ones, the
      # ends of the groups of four and eight, the last ones, and both sides
      # of the first stretch's end, with the lanes' tail before it.
      edges <- c(0, reach - 1, reach, reach + 3, reach + 4, reach + 7,
                 reach + 8, reach + 15, reach + 16, n - m, n - m + 1, n - 1)
      if (n > stretch) {
        edges <- c(stretch - 9, stretch - 1, stretch, stretch + 1, n - 1)
      }
      centres <- unique(pmin(n - 1, pmax(0, edges)))
      for (c in centres) {
        j <- sample(2:m, 1)
        for (steps in c(-1, 0, 1)) {
          tol <- threshold_tolerance(total, window_energy(x, c, j), steps)
          if (is.null(tol)) next
          expect_routines_match_reference(
            x, tol, m,
            sprintf("n = %d, m = %d, centre %d, half-width %d, %+d",
                    n, m, c, j, steps))
        }
      }
      expect_routines_match_reference(x, adaptive_tolerance(n, m), m,
                                      sprintf("n = %d, m = %d", n, m))
    }
  }
})

test_that("the shortest windows' search in every lane width the processor has", {
  skip_without_reference()
  skip_without_core_hooks()
  set.seed(203)
  # The portable pairs, AVX2's groups of eight centres and AVX-512's of
  # sixteen, each against the reference's map (the default build reaches
  # one of them only), with thresholds on and beside tested windows.
  direct <- function(x, tol, m, lanes) {
    .Call("direct_half_widths", x, tol, as.integer(m), as.integer(lanes),
          PACKAGE = "vdar_core_hooks")
  }
  for (m in 2:core_edge("direct_versions")) {
    reach <- m - 1
    for (n in c(2 * m, 2 * reach + 1 + c(7, 16, 33), sample(100:400, 1))) {
      x <- round(cumsum(rnorm(n)), 1)
      total <- lit_energy(x, 0, n - 1)
      centres <- sample(n, 3) - 1
      tols <- unlist(lapply(centres, function(c) {
        j <- sample(2:m, 1)
        lapply(c(-1, 0, 1), function(steps) {
          threshold_tolerance(total, window_energy(x, c, j), steps)
        })
      }))
      for (tol in c(tols, adaptive_tolerance(n, m))) {
        expected <- reference_vdp2w(matrix(x), tol, m)[, 1]
        for (lanes in 0:2) {
          got <- direct(x, tol, m, lanes)
          if (is.null(got)) next
          expect_identical(got, expected,
                           info = sprintf("n = %d, m = %d, tolerance = %g, lanes %d",
                                          n, m, tol, lanes))
        }
      }
    }
  }
})

# Wide windows. From max_half_width kCompensatedFrom on, each block's prefix
# carries the compensation of its roundings, and a test that the prefix's
# margin leaves open is decided by the compensated difference, whose
# margin grows with the window's length alone (m + m / 1024 + 16 units of
# rounding of the threshold for a window of m terms), or else by the fresh
# sum. The
# reference's searches take O(n M^2) additions there; the map is checked
# against the definition instead, two fresh sums per element (see
# literal_width_errors in tests/reference/).

width_errors <- function(x, tolerance, m, widths) {
  .Call("literal_width_errors", x, tolerance, as.integer(m), widths,
        PACKAGE = "literal_windows")
}

expect_widths_right <- function(x, tolerance, m, info) {
  widths <- native_vdp2w(matrix(x), tolerance, as.integer(m))
  expect_identical(width_errors(x, tolerance, m, widths), integer(0),
                   info = info)
}

# A tolerance putting the threshold on the energy of the window lo .. hi
# (0-based) plus `steps` doubles, or NULL.
tolerance_at <- function(x, lo, hi, steps) {
  threshold_tolerance(lit_energy(x, 0, length(x) - 1), lit_energy(x, lo, hi),
                      steps)
}

test_that("wide windows on noise, walks and smooth series give the definition's half-widths", {
  skip_without_reference()
  set.seed(401)
  from <- core_edge("compensated_from")
  n <- 3 * from
  series <- list(noise = rnorm(n), walk = cumsum(rnorm(n)),
                 wave = sin(seq_len(n) / (n / 20)) + rnorm(n))
  for (name in names(series)) {
    x <- series[[name]]
    # Both sides of the router's edge, several blocks, and windows as long
    # as the series.
    for (m in c(from - 1, from, n %/% 2, n)) {
      tol <- 0.25 * adaptive_tolerance(n, m)
      info <- sprintf("%s, m = %d", name, m)
      expect_widths_right(x, tol, m, info)
      # Thresholds on and beside the energies of windows the search
      # tests: those of h[c] and h[c] + 1 around a few centres.
      h <- native_vdp2w(matrix(x), tol, as.integer(m))
      for (c in sample(0:(n - 1), 2)) {
        for (j in pmin(m, h[c + 1] + 0:1)) {
          b <- lit_bounds(c, j, n)
          for (steps in -1:1) {
            tie <- tolerance_at(x, b[1], b[2], steps)
            if (!is.null(tie)) {
              expect_widths_right(x, tie, m, sprintf("%s, tie at centre %d, half-width %d, %+d", info, c, j, steps))
            }
          }
        }
      }
    }
  }
})

# Compensated blocks of kCompensatedBlockPerHalfWidth M centres: two of
# them, the first one longer, on a wave at its default tolerance and on
# ties beside windows of a few centres, among them the blocks' edges.
test_that("wide windows over several compensated blocks give the definition's half-widths", {
  skip_without_reference()
  set.seed(403)
  from <- core_edge("compensated_from")
  block <- core_edge("compensated_block_per_half_width") * from
  n <- 2 * block + 37
  x <- sin(seq_len(n) / (n / 20)) + rnorm(n)
  for (m in c(from, from + 1)) {
    tol <- 0.25 * adaptive_tolerance(n, m)
    info <- sprintf("two blocks, m = %d", m)
    expect_widths_right(x, tol, m, info)
    h <- native_vdp2w(matrix(x), tol, as.integer(m))
    for (c in c(block + 18, block + 19, sample(0:(n - 1), 1))) {
      b <- lit_bounds(c, h[c + 1] + 1, n)
      tie <- tolerance_at(x, b[1], b[2], 0)
      if (!is.null(tie)) {
        expect_widths_right(x, tie, m, sprintf("%s, tie at centre %d", info, c))
      }
    }
  }
})

# Every energy term after the first rounds the running sum up, by 7/8 of a
# unit of rounding each: the fresh sums of the windows that start at 0 run
# ahead of their exact sums by about 0.875 (m - 1) units, near the worst
# a sum of m terms can err. A threshold on the fresh sum of the window
# 0 .. hi - 1 fails the window 0 .. hi whose exact sum lies well below it:
# a margin of less than that (half of the window's length, say) lets the
# compensated test pass that window, which moves the half-widths of the
# centres whose windows start at 0. The prefix's margin (of the series'
# length) leaves those tests open; the terms are not all multiples of the
# last bit of the prefix's end, so the prefix is not exact.
test_that("the compensated test leaves open every window whose fresh sum's rounding can cross the threshold", {
  skip_without_reference()
  step <- 1.5 * 2^-27  # step^2 = 1.125 * 2^-53, above half of 1's unit
  n <- 800
  x <- c(0, 1 + step * (0:(n - 2)))
  m <- core_edge("compensated_from")
  hi <- 600
  for (steps in -1:1) {
    tol <- tolerance_at(x, 0, hi - 1, steps)
    expect_false(is.null(tol))
    info <- sprintf("threshold on the window 0 .. %d, %+d", hi - 1, steps)
    expect_widths_right(x, tol, m, info)
    expect_bits(native_vdpg(x, tol, m), reference_vdpg(x, tol, m), info = info)
  }
})

# The fresh energies of windows of kLongWindow values and more are summed
# in AVX2's lanes while the running sum stays in one binade, where each
# addition rounds its term to the binade's unit: chunks with a term of
# half the running sum's binade or more, a term halfway between two units
# (rounded to even by the running sum's last bit, not the lanes'), or a
# sum that leaves the binade are added one term at a time. Series that
# meet each: a spike of half the binade after 1024 unit terms, spikes of
# 40 noise sd, terms that tie (1.5 then steps of
# 1.25 and 1 times 2^-26: units of 2^-51, terms of 0.78 and 0.5 units),
# sums through many binades (a walk from 0), tiny and huge scales; every
# window against the same sum added term by term, bit for bit.
test_that("long windows' energies in lanes are the in-order sums", {
  skip_without_core_hooks()
  set.seed(402)
  n <- 6000
  steps <- rep(c(1.25, 1) * 2^-26, n / 2)
  series <- list(
    spikes = rnorm(n) + 40 * rnorm(n) * (runif(n) < 1 / 150),
    ties = cumsum(c(0, 1.5, steps[-(1:2)])),
    rounding_up = c(0, 1 + 1.5 * 2^-27 * (0:(n - 2))),
    walk = cumsum(rnorm(n)),
    tiny = rnorm(n) * 2^-530,
    huge = rnorm(n) * 2^480,
    counts = as.double(rpois(n, 3)),
    # 1024 unit terms, then a term of 529 + 46 * 2^-21 + 2^-42, an odd
    # number of units (2^-42) of the running sum's binade [1024, 2048) but
    # above half of it: its lanes' rounding would reach 2048 and round to
    # an even number of units.
    spike_at_binade = cumsum(c(0, rep(c(1, -1), 512), 23 + 2^-21,
                               rep(c(1, -1), (n - 1026) / 2), 1)))
  for (name in names(series)) {
    x <- series[[name]]
    # The whole series, two windows from 0 that end before the spike's
    # sum leaves its binade (the rounding of a later binade could hide a
    # unit's error), and windows anywhere.
    lo <- c(0L, 0L, 0L, sample.int(n / 2, 300) - 1L)
    hi <- pmin(n - 1L, c(n - 1L, 1100L, 1300L,
                         lo[-(1:3)] + sample(core_edge("long_window") + 0:3000, 300, TRUE)))
    energies <- .Call("long_window_energies", x, as.integer(lo), as.integer(hi),
                      PACKAGE = "vdar_core_hooks")
    if (is.null(energies)) skip("no AVX2 here: long windows are summed term by term")
    expect_identical(energies[, 1], energies[, 2], info = name)
  }
})

# From kClippedChainsFrom on, the centres whose windows reach an end of the
# series are searched in chains side by side, each started by a bisection:
# at M >= n / 2 every centre. Ramps and counts at the tie tolerance (their
# prefixes turn exact inside the chains), and a walk with thresholds on and
# beside the energy of a window clipped at each end.
test_that("every centre clipped: chains give the definition's half-widths, ties included", {
  skip_without_reference()
  set.seed(404)
  m_from <- core_edge("clipped_chains_from")
  n <- 2 * m_from + 5
  for (m in c(m_from - 1, m_from, n)) {
    tie <- 2 * (m - 1) / (n - 1)
    expect_widths_right(as.double(seq_len(n)), tie, m, sprintf("ramp, m = %d", m))
    expect_widths_right(as.double(rpois(n, 3)), 0.25 * adaptive_tolerance(n, m), m,
                        sprintf("counts, m = %d", m))
  }
  x <- cumsum(rnorm(n))
  m <- n %/% 2 + 3
  for (b in list(c(0, m + 40), c(n - m - 70, n - 1))) {
    for (steps in -1:1) {
      tol <- tolerance_at(x, b[1], b[2], steps)
      if (!is.null(tol)) {
        expect_widths_right(x, tol, m, sprintf("walk, window %d .. %d, %+d",
                                               b[1], b[2], steps))
      }
    }
  }
})

# On compensated prefixes, the fresh sums of a stretch keep the lanes'
# total of each chunk (kLongWindowChunk terms from a multiple of it) per
# binade of the running sum near the threshold, and later sums whose
# running sum is in the same binade at that chunk add the kept total,
# under the same tests as the lanes' own. Many overlapping windows of the
# series above, in an order that reuses totals found from other starts,
# threshold at a window's energy and at a sixteenth of it; every energy
# against the sum added term by term, bit for bit.
test_that("kept chunk totals give the in-order sums", {
  skip_without_core_hooks()
  set.seed(405)
  n <- 8000
  steps <- rep(c(1.25, 1) * 2^-26, n / 2)
  series <- list(
    spikes = rnorm(n) + 40 * rnorm(n) * (runif(n) < 1 / 150),
    ties = cumsum(c(0, 1.5, steps[-(1:2)])),
    rounding_up = c(0, 1 + 1.5 * 2^-27 * (0:(n - 2))),
    walk = cumsum(rnorm(n)),
    noise = rnorm(n),
    spike_at_binade = cumsum(c(0, rep(c(1, -1), 512), 23 + 2^-21,
                               rep(c(1, -1), (n - 1026) / 2), 1)))
  for (name in names(series)) {
    x <- series[[name]]
    lo <- c(0L, 0L, sample.int(n / 2, 120) - 1L)
    hi <- pmin(n - 1L, c(n - 1L, 1300L,
                         lo[-(1:2)] + sample(2000:3500, 120, TRUE)))
    lo <- c(lo, rev(lo))
    hi <- c(hi, rev(hi))
    for (share in c(1, 1 / 16)) {
      threshold <- share * lit_energy(x, lo[3], hi[3])
      energies <- .Call("kept_long_window_energies", x, as.integer(lo),
                        as.integer(hi), threshold,
                        PACKAGE = "vdar_core_hooks")
      if (is.null(energies)) skip("no AVX2 here: no chunk totals are kept")
      expect_identical(energies[, 1], energies[, 2],
                       info = sprintf("%s, threshold %g of a window", name, share))
    }
  }
})

# The block bound of compensated prefixes decides a test from the prefix
# alone, with the compensation's span over the block as the bound of the
# prefix's own rounding. On the series above the prefix from 0 runs ahead
# of the exact sums by 7/8 of a unit of rounding per term, while the fresh sums of
# windows that start after 0 are exact: the prefix's difference over the
# window 200 .. 600 is 1.78 times its energy. A bound without the span
# (the margin of the fresh sums' rounding alone) fails every window near
# it that passes; thresholds on it, and on a window from 0 as above.
test_that("the block bound of compensated prefixes covers the prefix's rounding and the fresh sums'", {
  skip_without_reference()
  step <- 1.5 * 2^-27
  n <- 800
  x <- c(0, 1 + step * (0:(n - 2)))
  m <- core_edge("compensated_from")
  # The other way round: after terms of 2.25 and 1, terms of 1.5625 and
  # 0.5625 units of 2^-52 in turn. The prefix, in [2, 4), rounds them to
  # its units of 2^-51 up by 0.4375 and down by 0.5625 units of 2^-52, so
  # its compensation's span stays near 0.0625 of them a term; the fresh
  # sums from index 1, in [1, 2), round both up by 0.4375, ahead of their
  # exact sums by 0.44 m units. A bound without the fresh sums' margin
  # passes windows from 1 whose fresh sums fail.
  d <- c(1.5, 1, rep(c(20, 12) * 2^-30, (n - 3) %/% 2))
  y <- cumsum(c(0, d))  # exact: multiples of 2^-30 below 4
  # And the prefix's rounding within the bound: a first term of 2^20, then
  # terms of 1.125 * 2^-33, which the prefix rounds up to its unit 2^-32,
  # with 16 terms of 1/16 in the middle. The prefix runs ahead of the
  # windows' energies near 1 by 0.875 u 2^20 a term, some 100 times their
  # steps' 2^-33 over a window, well within 2^-20 of them: a bound that
  # leaves out the span fails the window on which the threshold lies.
  small <- rep(c(1, -1) * 1.5 * 2^-17, 195)
  z <- cumsum(c(0, 2^10, small, 1.5 * 2^-17, rep(c(0.25, -0.25), 8), small))
  cases <- list(list(x, c(200, 600)), list(x, c(1, 300)), list(x, c(0, 450)),
                list(y, c(1, 500)), list(y, c(1, 701)), list(z, c(292, 508)))
  for (case in cases) {
    b <- case[[2]]
    for (steps in -1:1) {
      tol <- tolerance_at(case[[1]], b[1], b[2], steps)
      expect_false(is.null(tol))
      expect_widths_right(case[[1]], tol, m, sprintf(
        "%s, threshold on the window %d .. %d, %+d",
        if (identical(case[[1]], x)) "prefix ahead" else
          if (identical(case[[1]], y)) "fresh sums ahead" else "prefix ahead, bounded",
        b[1], b[2], steps))
    }
  }
})

# Runs of kept totals: where a binade's first chunk would fit kChunkRunFrom
# times in the room left in it, the chunks after it are added at once from
# running sums of their totals per group of kChunkGroup chunks, up to the
# first chunk at which the running sum reaches the room, or that fails a
# lane's condition (it counts as more than any room), which is added in
# parts of one binade each. Windows of one to three groups' terms, so
# that runs start inside groups and cross them, on the series above; every
# energy against the sum added term by term, bit for bit.
test_that("runs of kept chunk totals give the in-order sums", {
  skip_without_core_hooks()
  set.seed(406)
  n <- 60000
  group <- core_edge("kept_chunk_group") * core_edge("long_window_chunk")
  expect_identical(group, 16384)  # the lengths below assume it
  steps <- rep(c(1.25, 1) * 2^-26, n / 2)
  # A run that ends one unit q = 2^-38 past its binade [2^14, 2^15): a
  # first term of 2^14, then terms of 1 + q / 8 (rounded to 1 in the
  # binade), one of 1 + q, one of 4 and two of 0, so that the first 64
  # chunks' rounded terms add up to 2^15 + q. In order, the last term of
  # chunk 63 takes the sum to 2^15 + 2q (units of 2q there); a run taken
  # through that chunk would round 2^15 + q to 2^15 (ties to even).
  d <- rep(c(-1, 1) * (1 + 2^-42), length.out = n - 1)
  d[1] <- 128
  d[5001] <- 2
  d[c(6001, 7001)] <- 0
  d[9001] <- 1 + 2^-39
  binade_end <- cumsum(c(0, d))  # exact: multiples of 2^-42 in [0, 132)
  series <- list(
    spikes = rnorm(n) + 40 * rnorm(n) * (runif(n) < 1 / 3000),
    ties = cumsum(c(0, 1.5, steps[-(1:2)])),
    rounding_up = c(0, 1 + 1.5 * 2^-27 * (0:(n - 2))),
    walk = cumsum(rnorm(n)),
    noise = rnorm(n),
    # Spikes of 300 (terms of 90000 among terms of 1) every 4736 values,
    # inside runs.
    spike_each = rep(c(0, 1), n / 2) * rep(c(rep(1, 37 * 128 - 1), 300), length.out = n),
    binade_end = binade_end)
  for (name in names(series)) {
    x <- series[[name]]
    lo <- c(0L, 0L, sample.int(n / 4, 60) - 1L)
    hi <- pmin(n - 1L, c(20000L, lo[-1] + sample(group + 0:33000, 61, TRUE)))
    lo <- c(lo, rev(lo))
    hi <- c(hi, rev(hi))
    for (share in c(1, 1 / 16)) {
      threshold <- share * lit_energy(x, lo[2], hi[2])
      energies <- .Call("kept_long_window_energies", x, as.integer(lo),
                        as.integer(hi), threshold,
                        PACKAGE = "vdar_core_hooks")
      if (is.null(energies)) skip("no AVX2 here: no chunk totals are kept")
      expect_identical(energies[, 1], energies[, 2],
                       info = sprintf("%s, threshold %g of a window", name, share))
    }
  }
})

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

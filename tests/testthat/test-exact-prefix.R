# Where the filter's margin leaves a window test open, the search checks
# once per block whether every energy term is a multiple of the weight of
# the last bit of the block's prefix end (A); then every prefix entry is an
# exact sum, the prefix difference equals the window's fresh sum, and the
# comparison with the threshold decides. A check that accepts one term
# too many lets a rounded prefix difference stand for a fresh sum, which
# moves half-widths at thresholds on and beside tested windows' energies.
# Below 2^-1022 every prefix is exact; from there to the largest double
# the margin serves. These cases sit on those edges.

# Each centre drawn, the windows of half-widths h[c] and h[c] + 1 (h at a
# first tolerance), or the given half-widths, set the threshold on their
# energy and one double either side; both routines against the reference
# at each.
expect_exact_at_window_ties <- function(x, m, centres, label,
                                        half_widths = NULL) {
  n <- length(x)
  total <- lit_energy(x, 0, n - 1)
  h <- reference_vdp2w(matrix(x), 2 * (m - 1) / (n - 1), m)
  for (c in centres) {
    tested <- if (is.null(half_widths)) h[c + 1] + 0:1 else half_widths
    for (j in unique(pmin(m, pmax(2, tested)))) {
      expect_exact_beside_window(x, total, m, c, j, label)
    }
  }
}

test_that("ramps, alternations and quantised walks at the tie tolerance give the reference's results", {
  skip_without_reference()
  set.seed(201)
  # Terms exact integers (or integers times a power of two): the prefix is
  # exact and decides every tie, on one block and on many.
  shapes <- data.frame(n = c(3000, 3000, 3000, 3000, 9000, 9000, 20000),
                       m = c(5, 17, 65, 130, 16, 40, 6))
  for (shape in seq_len(nrow(shapes))) {
    n <- shapes$n[shape]
    m <- shapes$m[shape]
    {
      series <- list(
        ramp = as.double(seq_len(n)),
        alternating = rep(c(0, 1), length.out = n),
        ticks = cumsum(sample(-3:3, n, replace = TRUE)) * 2^-7,
        counts = as.double(rpois(n, 4)),
        scaled_ramp = seq_len(n) * 2^460)
      for (name in names(series)) {
        x <- series[[name]]
        tol <- 2 * (m - 1) / (n - 1)
        expect_routines_match_reference(x, tol, m,
                                        sprintf("%s, n = %d, m = %d", name, n, m))
        expect_exact_at_window_ties(x, m, sample(0:(n - 1), 2),
                                    sprintf("%s", name))
      }
    }
  }
})

test_that("a prefix with one term off the quantum is not taken as exact", {
  skip_without_reference()
  set.seed(202)
  # Loud steps of 2^29 put A in [2^61, 2^62), whose last bit weighs 2^9;
  # quiet steps of 32 give terms of 1024 (multiples of it) and steps of 16
  # terms of 256 (half of it), which the prefix rounds. A check one bit too
  # lenient takes this prefix as exact. A loud start before a quiet walk
  # gives terms far below the quantum.
  n <- 6000
  quiet <- cumsum(sample(c(-32, 32, -16, 16), n - 12, replace = TRUE,
                         prob = c(4, 4, 1, 1)))
  series <- list(
    off_by_half = c(cumsum(rep(2^29, 12)), 2^29 * 12 + quiet),
    loud_then_walk = c(cumsum(rep(2^29, 8)), 2^32 + cumsum(rnorm(n - 8))))
  for (name in names(series)) {
    for (m in c(6, 16, 30)) {
      expect_exact_at_window_ties(series[[name]], m, sample(0:(n - 1), 5),
                                  name)
    }
  }
  # An integer walk of two blocks with one step of 0.1 more at the first
  # term of the second block's prefix, or at the last term of the first
  # block's prefix: a check that skips that term takes the prefix as
  # exact. The prefix differences then carry the rounding of that term,
  # across the powers of two of the prefix after the first term, and in
  # the last entry for the last one, where the fresh sums do not.
  n <- 9000
  m <- 12
  ticks <- cumsum(sample(-2:2, n, replace = TRUE))
  second <- block_starts(n, m)[2]  # the second block's first centre
  with_odd_term <- function(term) {  # term: 0-based index of the term
    steps <- diff(ticks)
    steps[term + 1] <- steps[term + 1] + 0.1
    cumsum(c(ticks[1], steps))
  }
  first_prefix_end <- second + m - 1  # past the first block's prefix
  expect_exact_at_window_ties(with_odd_term(second - m + 1), m,
                              second + 0:(2 * m), "odd first term")
  # The first block's last centre, whose window of half-width m ends at
  # its prefix's last entry.
  expect_exact_at_window_ties(with_odd_term(first_prefix_end - 2), m,
                              second - 1, "odd last term", half_widths = m)
})

test_that("prefixes near the smallest normal and the largest double give the reference's results", {
  skip_without_reference()
  set.seed(203)
  n <- 5000
  walk <- cumsum(rnorm(n))
  energy <- sum(diff(walk)^2)
  # The whole series is one block: A is the total energy. Scales put A
  # just under and over 2^-1022 (terms subnormal, prefix exact), at 2^-985
  # (the smallest terms normal, the prefix rounded), well inside the normal
  # range, at 2^920 and 2^-940 (the margin, where it was switched off
  # before), and near the largest double.
  targets <- c(below_smallest_normal = 2^-1023, above_smallest_normal = 2^-1021,
               normal_terms = 2^-985, low = 2^-940, high = 2^920,
               near_largest = 2^1023,
               largest = .Machine$double.xmax * 0.999)
  for (name in names(targets)) {
    x <- walk * sqrt(targets[[name]] / energy)
    for (m in c(5, 12, 40)) {
      expect_routines_match_reference(x, 2 * (m - 1) / (n - 1), m,
                                      sprintf("%s, m = %d", name, m))
      expect_exact_at_window_ties(x, m, sample(0:(n - 1), 3), name)
    }
  }
  # Walks scaled by 2^460 and 2^-470, as the benchmark times them, and a
  # spike whose windows' fresh sums overflow.
  spike <- walk
  spike[2500] <- 1e154
  for (x in list(walk * 2^460, walk * 2^-470, spike)) {
    for (m in c(10, 60)) {
      expect_routines_match_reference(x, 2 * (m - 1) / (n - 1), m)
      expect_exact_at_window_ties(x, m, c(2499, sample(0:(n - 1), 2)), "scaled")
    }
  }
})

test_that("a matrix of no rows maps to no widths, whatever its columns", {
  # Nothing to search: the call returns at once, with the matrix's extents.
  for (columns in c(0, 1, 5, 1e6, 1e9)) {
    x <- matrix(numeric(0), 0, columns)
    widths <- native_vdp2w(x, 0.1, 10L)
    expect_identical(dim(widths), c(0L, as.integer(columns)))
    expect_identical(typeof(widths), "integer")
  }
  # A row or two in each of many columns: every width 1 or found by the
  # search within the column, as the reference finds them.
  skip_without_reference()
  set.seed(204)
  for (rows in 1:3) {
    x <- matrix(rnorm(rows * 5000), rows)
    for (m in c(2L, 10L)) {
      expect_identical(native_vdp2w(x, 0.5, m), reference_vdp2w(x, 0.5, m))
    }
  }
})

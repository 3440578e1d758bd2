# Cases shared by the tests and by tools/native-cases.R, which runs the
# native routines on them under valgrind.

# Edge cases of the smoother: length, max_half_width and special values.
smoother_edge_cases <- list(
  list(what = "empty series", x = numeric(0), tolerance = 0.5,
       max_half_width = 5L, expected = numeric(0)),
  list(what = "one element: +0.0 + x", x = -0, tolerance = 0.5,
       max_half_width = 5L, expected = 0),
  list(what = "two elements, every window passing", x = c(4, 1),
       tolerance = 1, max_half_width = 3L, expected = c(2.5, 2.5)),
  list(what = "max_half_width 1 returns the input", x = c(1, -0, 3),
       tolerance = 0.5, max_half_width = 1L, expected = c(1, 0, 3)),
  list(what = "max_half_width 0", x = c(1, -0, 3), tolerance = 0.5,
       max_half_width = 0L, expected = c(1, 0, 3)),
  list(what = "max_half_width -2", x = c(1, -0, 3), tolerance = 0.5,
       max_half_width = -2L, expected = c(1, 0, 3)),
  list(what = "NaN anywhere leaves the series unsmoothed",
       x = c(1, -0, 7, 2, NaN, 3, 9, 1), tolerance = 0.5, max_half_width = 5L,
       expected = c(1, 0, 7, 2, NaN, 3, 9, 1)),
  list(what = "NA likewise", x = c(1, 2, NA, 4), tolerance = 0.5,
       max_half_width = 5L, expected = c(1, 2, NA, 4)),
  list(what = "a lone +Inf spreads to every window holding it",
       x = c(1, -0, 7, 2, Inf, 3, 9, 1), tolerance = 0.5, max_half_width = 5L,
       expected = rep(Inf, 8)),
  list(what = "neighbouring infinities make the energy NaN",
       x = c(1, Inf, Inf, 2, 5), tolerance = 0.5, max_half_width = 5L,
       expected = c(1, Inf, Inf, 2, 5)),
  list(what = "negative tolerance: nothing passes", x = c(1, 4, 2, 8),
       tolerance = -0.1, max_half_width = 5L, expected = c(1, 4, 2, 8)),
  list(what = "constant series, infinite tolerance: E * Inf is NaN",
       x = c(3, 3, 3, 3), tolerance = Inf, max_half_width = 4L,
       expected = c(3, 3, 3, 3)),
  list(what = "constant series, zero tolerance: every window passes",
       x = c(-0, -0, -0), tolerance = 0, max_half_width = 2L,
       expected = c(0, 0, 0)),
  list(what = "several tolerances: the first counts",
       x = c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1), tolerance = c(0.1, 99, -1),
       max_half_width = 4L,
       expected = c(2, 2, 5 / 2, 10, 3 / 2, 3 / 2, 6 / 5, 7 / 6, 4 / 5, 1 / 2))
)

# One random case: a series of `rows` values, or with `columns` given a
# matrix of that many columns, drawn by `values`; a max_half_width for
# `rows` values; and a tolerance for the values and that max_half_width.
# `info` describes it for a failure message. The draws are made in that
# order, so a seed gives the same cases whichever test asks.
random_case <- function(rows, columns = NULL, values = random_series,
                        max_half_width = random_max_half_width,
                        tolerance = function(x, m, columns) random_tolerance()) {
  x <- values(rows * (if (is.null(columns)) 1 else columns))
  if (!is.null(columns)) x <- matrix(x, rows, columns)
  m <- max_half_width(rows)
  tol <- tolerance(as.vector(x), m, if (is.null(columns)) 1 else columns)
  shape <- if (is.null(columns)) sprintf("n = %d", rows) else
    sprintf("%d x %d", rows, columns)
  list(x = x, tolerance = tol, max_half_width = m,
       info = sprintf("%s, m = %d, tolerance = %.17g", shape, m, tol))
}

# Long series whose roughness changes along the way: quiet stretches, noisy
# bursts, steps, spikes, plateaus and ramps.
varied_series <- function(n) {
  x <- switch(sample(5, 1),
    sin(seq_len(n) / sample(c(5, 50, 500), 1)) + rnorm(n, sd = 0.05),
    cumsum(rnorm(n)),
    rnorm(n) * rep(c(0.01, 1, 0.1, 3), length.out = n)[ceiling(seq_len(n) / max(1, n / 7))],
    as.double(cumsum(sample(c(0, 0, 0, 0, 1, -1), n, replace = TRUE))),
    rep(c(0, 5, 1), length.out = n)[ceiling(seq_len(n) / max(1, n / 10))] + rnorm(n, sd = 0.2)
  )
  # Tiny and huge scales: squares that underflow or overflow.
  x <- x * sample(c(1, 1, 1, 1, 1e-160, 1e-300, 1e150), 1)
  if (runif(1) < 0.3) x[sample(n, min(n, 5))] <- x[sample(n, min(n, 5))] + 50
  if (runif(1) < 0.1) x[sample(n, 1)] <- Inf
  if (runif(1) < 0.05) x[sample(n, 1)] <- NaN
  if (runif(1) < 0.1) x[sample(n, 1)] <- -0
  x
}

# Half-widths at and past the series' length only for shorter series: the
# straightforward search costs about n * max_half_width^2 there.
varied_max_half_width <- function(n) {
  beyond <- if (n <= 600) c(n - 1, n, n + 1, n + 2, 2 * n + 5)
  sample(c(1, 2, 3, sample(4:60, 1), sample(60:300, 1), beyond), 1)
}

# A tolerance that puts the threshold on, or one step of a double beside,
# the energy of a window that some centre tests. The window is either the
# most energetic one of half-width m (every other window of that width then
# passes clearly), or one at random, of half-width m (the widest a pass
# sums) half of the time. Otherwise, or when no such tolerance reproduces
# the target, a tolerance from a table.
varied_tolerance <- function(x, m, columns = 1) {
  nr <- length(x) %/% columns
  if (runif(1) < 0.6 && nr >= 2 && m >= 2) {
    column <- sample(columns, 1)
    y <- x[(column - 1) * nr + seq_len(nr)]
    if (runif(1) < 0.5) {
      energies <- window_energies(y, min(m, nr + 1))
      finite <- energies[is.finite(energies)]
      e <- if (length(finite)) max(finite) else Inf
    } else {
      half_width <- if (runif(1) < 0.5) m else sample(2:min(m, nr + 1), 1)
      b <- lit_bounds(sample(0:(nr - 1), 1), half_width, nr)
      e <- lit_energy(y, b[1], b[2])
    }
    total <- lit_matrix_energy(matrix(x, nr, columns))
    tol <- threshold_tolerance(total, e, sample(c(-1, 0, 1), 1))
    if (!is.null(tol)) return(tol)
  }
  sample(list(0, 1e-5, 1e-3, 0.01, 0.05, 0.2, 1, Inf, -1, runif(1) / 10), 1)[[1]]
}

# A varied case: a long series (or matrix) with a tolerance at a tie.
varied_case <- function(rows, columns = NULL,
                        max_half_width = varied_max_half_width) {
  random_case(rows, columns, values = varied_series,
              max_half_width = max_half_width, tolerance = varied_tolerance)
}

# A series with a tolerance that puts the threshold exactly on the energy
# of the window that a random centre tests at a random half-width j, and a
# max_half_width of at least j; drawn again until such a tolerance exists.
tie_case <- function() {
  repeat {
    n <- sample(5:50, 1)
    x <- switch(sample(4, 1), rnorm(n), cumsum(rnorm(n)), runif(n) * 1e3,
                as.double(sample(-4:4, n, replace = TRUE)))
    i <- sample(0:(n - 1), 1)
    j <- sample(2:(n + 1), 1)
    b <- lit_bounds(i, j, n)
    tol <- tie_tolerance(x, b[1], b[2])
    if (!is.null(tol)) break
  }
  m <- sample(j:(n + 3), 1)
  list(x = x, tolerance = tol, max_half_width = m,
       info = sprintf("n = %d, centre %d, half-width %d, m = %d", n, i, j, m))
}

# Energy of the window of half-width j around centre c (0-based), summed
# afresh in increasing index order.
window_energy <- function(x, c, j) {
  b <- lit_bounds(c, j, length(x))
  lit_energy(x, b[1], b[2])
}

# The threshold on the energy of the window of half-width j around centre
# c, and one double either side (the thresholds no tolerance gives exactly
# are left out): both routines against the reference at each. total is the
# energy of the whole of x.
expect_exact_beside_window <- function(x, total, m, c, j, label) {
  for (steps in c(-1, 0, 1)) {
    tol <- threshold_tolerance(total, window_energy(x, c, j), steps)
    if (is.null(tol)) next
    info <- sprintf("%s: n = %d, m = %d, centre %d, half-width %d, %+d",
                    label, length(x), m, c, j, steps)
    expect_routines_match_reference(x, tol, m, info)
  }
}

# The search cuts long series into blocks with prefixes of their own, of
# max(4096, 64 * max_half_width) centres or more (the series' length
# divided by that, rounded down, blocks), each covering its centres and
# max_half_width - 1 indices either side; the first centre of each block.
# The two sizes are the core's, from helper-edges.R.
block_starts <- function(n, m) {
  shortest <- max(core_edge("search_block"),
                  core_edge("search_block_per_half_width") * m)
  count <- max(1, n %/% shortest)
  base <- n %/% count
  k <- seq_len(count) - 1
  k * base + pmin(k, n %% count)
}

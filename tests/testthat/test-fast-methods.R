# The package's half-width search and window means avoid repeating
# additions; these tests compare them with the straightforward methods kept
# in tests/reference/ (every window summed afresh) on inputs long enough to
# reach every path: passes run side by side in blocks of eight and singly for the
# remainder, passes that stop early when every window failed, windows that
# start at 0 or cover the whole series, means summed in blocks of eight
# with tails of unequal length, and runs of identical windows.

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

# Energies of the windows of half-width m around every index of y, each an
# in-order sum from 0: the loop runs over the position within the window,
# and every element of e is a sum of its own.
window_energies <- function(y, m) {
  n <- length(y)
  q <- diff(y)^2
  centres <- seq_len(n) - 1
  lo <- pmax(0, centres - m + 1)
  hi <- pmin(n - 1, centres + m - 1)
  e <- numeric(n)
  for (k in seq_len(max(hi - lo))) {
    at <- lo + k - 1
    use <- at < hi
    e[use] <- e[use] + q[at[use] + 1]
  }
  e
}

# A tolerance that puts the threshold on, or one step of a double beside,
# the energy of a window that some centre tests. Those are the cases where
# an energy rounded differently, or a shortcut that misjudges a sum,
# changes a half-width. The window is either the most energetic one of
# half-width m (every other window of that width then passes clearly), or
# one at random, of half-width m (the widest a pass sums) half of the time.
# Otherwise, or when no such tolerance reproduces the target, a tolerance
# from a table.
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
      e <- 0
      for (sq in diff(y[(b[1] + 1):(b[2] + 1)])^2) e <- e + sq
    }
    total <- 0
    for (k in seq_len(columns)) {
      for (sq in diff(x[(k - 1) * nr + seq_len(nr)])^2) total <- total + sq
    }
    if (is.finite(total) && total > 0 && is.finite(e) && e > 0) {
      target <- e + sample(c(-1, 0, 1), 1) * 2^(floor(log2(e)) - 52)
      tol <- target / total
      if (total * tol == target) return(tol)
    }
  }
  sample(list(0, 1e-5, 1e-3, 0.01, 0.05, 0.2, 1, Inf, -1, runif(1) / 10), 1)[[1]]
}

test_that("the smoother equals the straightforward method on long series", {
  skip_without_reference()
  set.seed(42)
  for (case in 1:300) {
    n <- sample(c(sample(1:40, 1), sample(40:600, 1), sample(600:3000, 1)), 1)
    x <- varied_series(n)
    m <- varied_max_half_width(n)
    tol <- varied_tolerance(x, m)
    expect_bits(native_vdpg(x, tol, m), reference_vdpg(x, tol, m),
                info = sprintf("case %d: n = %d, m = %d, tolerance = %.17g",
                               case, n, m, tol))
  }
})

test_that("the map equals the straightforward method on long columns", {
  skip_without_reference()
  set.seed(43)
  for (case in 1:150) {
    nr <- sample(c(sample(1:40, 1), sample(40:500, 1)), 1)
    nc <- sample(1:6, 1)
    x <- matrix(varied_series(nr * nc), nr, nc)
    # The straightforward map tests every half-width from the top: keep
    # max_half_width moderate so that it finishes.
    m <- min(varied_max_half_width(nr), nr + 5)
    tol <- varied_tolerance(as.vector(x), m, nc)
    expect_identical(native_vdp2w(x, tol, m), reference_vdp2w(x, tol, m),
                     info = sprintf("case %d: %d x %d, m = %d", case, nr, nc, m))
  }
})

test_that("the compiled reference agrees with the R versions", {
  skip_without_reference()
  set.seed(44)
  for (case in 1:40) {
    n <- sample(0:30, 1)
    x <- random_series(n)
    m <- random_max_half_width(n)
    tol <- random_tolerance()
    expect_bits(reference_vdpg(x, tol, m), lit_smooth(x, tol, m))
    if (n > 0) {
      xm <- matrix(x, ncol = sample(c(1, n), 1))
      expect_identical(reference_vdp2w(xm, tol, max(m, -2)), lit_map(xm, tol, m))
    }
  }
})

test_that("a max_half_width far beyond the series acts as the widest useful one", {
  # With every window passing, the straightforward search would try every
  # half-width up to max_half_width.
  set.seed(45)
  x <- sin(seq_len(2000) / 300)
  wide_m <- .Machine$integer.max - 2L
  expect_bits(native_vdpg(x[1:200], 1, 10L^6), moving_average(x[1:200], 200))
  widths <- vdp2w(matrix(x, 500), 1, wide_m)
  expect_identical(widths, matrix(wide_m, 500, 4))
  expect_bits(vdpg(x, 0.01, wide_m), vdpg(x, 0.01, 2002))
})

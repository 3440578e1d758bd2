# Literal R versions of the package's numerics, written as plainly as
# possible for differential tests: scalar loops in increasing index order,
# one rounding per operation. sum() and mean() are never used here, because
# they accumulate in extended precision.
# Indices in these helpers are 0-based, as in the C++ core.

lit_bounds <- function(i, w, n) {
  c(max(0, i - w + 1), min(n - 1, i + w - 1))
}

lit_energy <- function(x, lo, hi) {
  e <- 0
  k <- lo
  while (k < hi) {
    d <- x[k + 2] - x[k + 1]
    sq <- d * d
    e <- e + sq
    k <- k + 1
  }
  e
}

lit_passes <- function(e, threshold) isTRUE(e <= threshold)

lit_threshold <- function(x, tolerance) {
  n <- length(x)
  (if (n > 1) lit_energy(x, 0, n - 1) else 0) * tolerance
}

# Half-widths 2, 3, ... tested upwards; the last one passed before the first
# failure.
lit_grow <- function(x, threshold, m) {
  n <- length(x)
  h <- rep(1, n)
  if (m < 2) return(h)
  for (i in seq_len(n) - 1) {
    j <- 2
    while (j <= m) {
      b <- lit_bounds(i, j, n)
      if (!lit_passes(lit_energy(x, b[1], b[2]), threshold)) break
      h[i + 1] <- j
      j <- j + 1
    }
  }
  h
}

lit_trim <- function(x, h) {
  n <- length(x)
  if (n >= 3) {
    for (c in 1:(n - 2)) {
      mx <- if (isTRUE(x[c] > x[c + 2])) x[c] else x[c + 2]
      mh <- if (h[c] > h[c + 2]) h[c] else h[c + 2]
      if (isTRUE(x[c + 1] > mx) && h[c + 1] > mh) {
        h[c + 1] <- if (h[c + 1] > 3) h[c + 1] - 2 else 1
      }
    }
  }
  h
}

# The window of index i (0-based) after the widening along runs of growing
# half-widths: c(lo, hi), 0-based.
lit_widened <- function(h, m, i) {
  n <- length(h)
  reach_l <- min(i, m)
  run_l <- 0
  while (run_l < reach_l && h[i - run_l] > h[i - run_l + 1]) run_l <- run_l + 1
  wl <- max(h[i + 1], min(run_l + 1, reach_l))
  reach_r <- min(n - 1 - i, m)
  run_r <- 0
  while (run_r < reach_r && h[i + run_r + 2] > h[i + run_r + 1]) run_r <- run_r + 1
  wr <- max(h[i + 1], min(run_r + 1, reach_r))
  c(lit_bounds(i, wl, n)[1], lit_bounds(i, wr, n)[2])
}

lit_average <- function(x, h, m) {
  n <- length(x)
  out <- numeric(n)
  for (i in seq_len(n) - 1) {
    w <- lit_widened(h, m, i)
    s <- 0
    for (k in w[1]:w[2]) s <- s + x[k + 1]
    out[i + 1] <- s / (w[2] - w[1] + 1)
  }
  out
}

lit_smooth <- function(x, tolerance, m) {
  if (length(x) == 0) return(numeric(0))
  h <- lit_grow(x, lit_threshold(x, tolerance), m)
  lit_average(x, lit_trim(x, h), m)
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

# lit_grow for long series: the same upward search, one half-width at a
# time for every centre at once. A centre keeps growing while each of its
# windows passes; the energies are those of lit_energy.
lit_grow_by_windows <- function(x, threshold, m) {
  n <- length(x)
  h <- rep(1, n)
  growing <- rep(TRUE, n)
  for (j in seq_len(max(0, m - 1)) + 1) {
    growing <- growing & (window_energies(x, j) <= threshold) %in% TRUE
    if (!any(growing)) break
    h[growing] <- j
  }
  h
}

# The column half-width map: one threshold for the whole matrix, each
# element's largest passing half-width searched from m downwards.
# The energy of a matrix: one sum over the columns in turn, no difference
# taken across two columns.
lit_matrix_energy <- function(x) {
  e <- 0
  for (c in seq_len(ncol(x))) {
    k <- 1
    while (k < nrow(x)) {
      d <- x[k + 1, c] - x[k, c]
      sq <- d * d
      e <- e + sq
      k <- k + 1
    }
  }
  e
}

lit_map <- function(x, tolerance, m) {
  nr <- nrow(x)
  nc <- ncol(x)
  threshold <- lit_matrix_energy(x) * tolerance
  w <- matrix(1L, nr, nc)
  if (m < 2) return(w)
  for (i in seq_len(nr) - 1) {
    for (c in seq_len(nc)) {
      for (j in m:2) {
        b <- lit_bounds(i, j, nr)
        if (lit_passes(lit_energy(x[, c], b[1], b[2]), threshold)) {
          w[i + 1, c] <- as.integer(j)
          break
        }
      }
    }
  }
  w
}

# Random series mixing the values that stress the numerics: Gaussian noise,
# random walks, small integers, plateaus, constant runs, -0.0, a lone +Inf,
# neighbouring infinities and NaN.
random_series <- function(n) {
  if (n == 0) return(numeric(0))
  x <- switch(sample(4, 1),
    rnorm(n),
    cumsum(rnorm(n)),
    as.double(sample(-3:3, n, replace = TRUE)),
    as.double(cumsum(sample(c(0, 0, 0, 1, -2), n, replace = TRUE)))
  )
  if (n >= 4 && runif(1) < 0.3) {
    start <- sample(n - 2, 1)
    x[start:(start + 2)] <- x[start]
  }
  special <- runif(1)
  if (special < 0.10) x[sample(n, 1)] <- -0
  else if (special < 0.16) x[sample(n, 1)] <- Inf
  else if (special < 0.20 && n >= 2) {
    at <- sample(n - 1, 1)
    x[at:(at + 1)] <- Inf
  }
  else if (special < 0.25) x[sample(n, 1)] <- NaN
  x
}

random_tolerance <- function() {
  sample(list(-0.5, 0, 1e-4, 0.01, 0.05, 0.1, 0.3, 0.7, 1, 2, Inf,
              runif(1)), 1)[[1]]
}

# A tolerance that puts the threshold, total * tolerance, `steps` doubles
# above the energy e (below it for negative steps, exactly on it for 0), or
# NULL when no tolerance gives that threshold exactly: target / total may
# not reproduce the target once multiplied back, so its neighbours are
# tried as well. Those thresholds are where an energy rounded differently,
# or a shortcut that misjudges a sum, changes a half-width. The step is one
# unit in the last place of e (e normal).
threshold_tolerance <- function(total, e, steps = 0) {
  if (!is.finite(total) || total <= 0 || !is.finite(e) || e < 0) return(NULL)
  if (e == 0 && steps != 0) return(NULL)
  target <- if (steps == 0) e else e + steps * 2^(floor(log2(e)) - 52)
  guess <- target / total
  for (tol in guess * (1 + c(0, -1, 1, -2, 2) * .Machine$double.eps)) {
    if (total * tol == target) return(tol)
  }
  NULL
}

# A tolerance that puts the threshold of x exactly on the energy of its
# window lo..hi, or NULL.
tie_tolerance <- function(x, lo, hi) {
  threshold_tolerance(lit_energy(x, 0, length(x) - 1), lit_energy(x, lo, hi))
}

# The centred moving average of 2m - 1 points, shortened at both ends.
moving_average <- function(x, m) {
  n <- length(x)
  vapply(seq_len(n) - 1, function(i) {
    lo <- max(0, i - m + 1)
    hi <- min(n - 1, i + m - 1)
    s <- 0
    for (k in lo:hi) s <- s + x[k + 1]
    s / (hi - lo + 1)
  }, numeric(1))
}

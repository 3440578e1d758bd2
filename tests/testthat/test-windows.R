# vdpg_windows() against the literal steps: the windows that lit_average()
# averages over, after lit_grow() and lit_trim(), as 1-based positions.

lit_windows <- function(x, tolerance, m) {
  n <- length(x)
  if (n == 0) return(matrix(integer(0), 0, 2))
  h <- lit_trim(x, lit_grow(x, lit_threshold(x, tolerance), m))
  windows <- matrix(0L, n, 2)
  for (i in seq_len(n) - 1) windows[i + 1, ] <- as.integer(lit_widened(h, m, i) + 1)
  windows
}

# Means over the windows, each summed from 0 in increasing position.
window_means <- function(x, windows) {
  vapply(seq_len(nrow(windows)), function(i) {
    s <- 0
    for (k in windows[i, 1]:windows[i, 2]) s <- s + x[k]
    s / (windows[i, 2] - windows[i, 1] + 1)
  }, numeric(1))
}

series_windows_of <- function(x, tolerance, m) {
  w <- suppressWarnings(vdpg_windows(x, tolerance, m, na.rm = FALSE))
  dimnames(w) <- NULL
  w
}

test_that("the windows are the literal ones, and vdpg() averages over them", {
  set.seed(20261224)
  for (case in 1:300) {
    n <- sample(0:50, 1)
    x <- random_series(n)
    m <- sample(c(1:3, sample(4:(n + 8), 2)), 1)
    tol <- random_tolerance()
    if (tol < 0) tol <- 0
    info <- sprintf("case %d: n = %d, m = %d, tolerance = %g", case, n, m, tol)
    windows <- series_windows_of(x, tol, m)
    expect_identical(windows, lit_windows(x, tol, m), info = info)
    expect_bits(suppressWarnings(vdpg(x, tol, m, na.rm = FALSE)),
                window_means(x, windows),
                info = info)
  }
})

test_that("the windows are the literal ones at threshold ties", {
  set.seed(17)
  ties <- 0
  while (ties < 150) {
    n <- sample(5:40, 1)
    x <- switch(sample(3, 1), rnorm(n), cumsum(rnorm(n)),
                as.double(sample(-4:4, n, replace = TRUE)))
    b <- lit_bounds(sample(0:(n - 1), 1), sample(2:(n + 1), 1), n)
    tol <- tie_tolerance(x, b[1], b[2])
    if (is.null(tol)) next
    ties <- ties + 1
    m <- sample(2:(n + 3), 1)
    info <- sprintf("tie %d: n = %d, m = %d", ties, n, m)
    windows <- series_windows_of(x, tol, m)
    expect_identical(windows, lit_windows(x, tol, m), info = info)
    expect_bits(vdpg(x, tol, m), window_means(x, windows), info = info)
  }
})

test_that("short series, wide maxima and the worked examples", {
  worked <- c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1)
  expect_identical(series_windows_of(worked, 0.1, 4),
                   cbind(c(1L, 1L, 2L, 4L, 5L, 5L, 5L, 5L, 6L, 7L),
                         c(3L, 3L, 3L, 4L, 8L, 8L, 9L, 10L, 10L, 10L)))
  # Index 3 (1-based) is a peak of both x and the half-widths: trimmed.
  trimmed <- c(0, 3, 4, 2, 4, 3, 1, 0, 2)
  expect_identical(series_windows_of(trimmed, 0.2, 5)[3, ], c(3L, 3L))

  one <- vdpg_windows(5, 0.5, 3)
  expect_identical(one, matrix(1L, 1, 2, dimnames = list(NULL, c("first", "last"))))
  expect_identical(dim(vdpg_windows(numeric(0))), c(0L, 2L))
  set.seed(4)
  for (n in c(2, 3, 7)) {
    x <- cumsum(rnorm(n))
    for (m in c(n + 2, n + 3, 1e6, .Machine$integer.max)) {
      expect_identical(series_windows_of(x, 0.5, m), lit_windows(x, 0.5, n + 2),
                       info = sprintf("n = %d, m = %g", n, m))
    }
  }
})

test_that("a matrix gives one slice of windows per column", {
  set.seed(6)
  m <- matrix(cumsum(rnorm(60)), 20, 3, dimnames = list(letters[1:20], c("a", "b", "c")))
  windows <- vdpg_windows(m, 0.2, 5)
  expect_identical(dim(windows), c(20L, 2L, 3L))
  expect_identical(dimnames(windows),
                   list(letters[1:20], c("first", "last"), c("a", "b", "c")))
  for (j in 1:3) {
    expect_identical(unname(windows[, , j]), lit_windows(m[, j], 0.2, 5))
  }
  expect_identical(unname(vdpg_windows(m)[, , 2]),
                   unname(vdpg_windows(m[, 2])))
  named <- vdpg_windows(c(p = 1, q = 4, r = 2), 1, 2)
  expect_identical(dimnames(named), list(c("p", "q", "r"), c("first", "last")))
})

test_that("with na.rm, windows hold the values present and refer to x", {
  set.seed(8)
  for (case in 1:60) {
    n <- sample(1:40, 1)
    x <- cumsum(rnorm(n))
    x[sample(n, sample(0:min(n, 6), 1))] <- sample(c(NA, NaN), 1)
    present <- which(!is.na(x))
    tol <- runif(1)
    m <- sample(1:(n + 3), 1)
    info <- sprintf("case %d: n = %d, m = %d", case, n, m)
    windows <- expect_silent(vdpg_windows(x, tol, m, na.rm = TRUE))
    dimnames(windows) <- NULL
    expect_true(all(is.na(windows[-present, ])), info = info)
    expected <- lit_windows(x[present], tol, m)
    expected[] <- present[expected]
    expect_identical(windows[present, , drop = FALSE], expected, info = info)
    smoothed <- vdpg(x, tol, m, na.rm = TRUE)
    means <- vapply(present, function(i) {
      inside <- x[windows[i, 1]:windows[i, 2]]
      window_means(inside[!is.na(inside)], cbind(1, sum(!is.na(inside))))
    }, numeric(1))
    expect_bits(smoothed[present], means, info = info)
  }
})

test_that("stacked columns get the windows of each column alone", {
  # Many columns of a few values put many column ends among the peaks and
  # the runs: nothing may cross from one column into the next.
  stacked <- getFromNamespace("stacked_windows", "vdar")
  set.seed(21)
  for (case in 1:150) {
    nr <- sample(c(1:5, 20:120), 1)
    nc <- sample(c(1, 1, 2, 5, 17), 1)
    x <- switch(sample(3, 1), cumsum(rnorm(nr * nc)), rnorm(nr * nc),
                as.double(sample(-3:3, nr * nc, TRUE)))
    m <- as.integer(min(sample(2:12, 1), nr + 2))
    tol <- runif(1, 0, 0.5)
    h <- unlist(lapply(seq_len(nc), function(j) {
      native_vdp2w(matrix(x[(j - 1) * nr + seq_len(nr)]), tol, m)
    }))
    whole <- stacked(x, h, nr, m)
    for (j in seq_len(nc)) {
      rows <- (j - 1) * nr + seq_len(nr)
      expect_identical(matrix(whole[(j - 1) * 2 * nr + seq_len(2 * nr)], nr),
                       lit_windows(x[rows], tol, m),
                       info = sprintf("case %d: %d x %d, m = %d, column %d",
                                      case, nr, nc, m, j))
    }
  }
})

test_that("a long series gets the windows of its description, and vdpg() averages over them", {
  # Long enough for the temporaries to be let go on the way (the result
  # passes 4 MB); its description is the one of stacked_windows(), which
  # lets nothing go, and the means of sampled windows, the ends included,
  # are vdpg()'s.
  set.seed(31)
  n <- 6e5
  x <- cumsum(rnorm(n))
  windows <- vdpg_windows(x)
  dimnames(windows) <- NULL
  h <- as.vector(native_vdp2w(matrix(x), adaptive_tolerance(n, 10), 10L))
  stacked <- getFromNamespace("stacked_windows", "vdar")
  expect_identical(windows, matrix(stacked(x, h, n, 10L), n))
  rows <- c(1:25, sample(n, 300), n - 0:24)
  expect_bits(vdpg(x)[rows], window_means(x, windows[rows, , drop = FALSE]))
})

worked_matrix <- cbind(c(1, 2, 3, 10, 3, 2), c(0, 0, 0, 0, 0, 1))

test_that("the worked example gives the documented map", {
  expected <- cbind(c(3L, 2L, 1L, 1L, 1L, 2L), rep(4L, 6))
  expect_identical(native_vdp2w(worked_matrix, 0.1, 4L), expected)
  expect_identical(lit_map(worked_matrix, 0.1, 4), expected)
  expect_identical(vdp2w(worked_matrix, 0.1, 4), expected)
})

random_matrix <- function() {
  nr <- sample(0:40, 1)
  nc <- sample(1:8, 1)
  matrix(random_series(nr * nc), nr, nc)
}

test_that("the map matches the literal version on random matrices", {
  set.seed(20261223)
  for (i in 1:250) {
    nr <- sample(0:40, 1)
    case <- random_case(nr, sample(1:8, 1))
    expect_identical(native_vdp2w(case$x, case$tolerance, case$max_half_width),
                     lit_map(case$x, case$tolerance, case$max_half_width),
                     info = sprintf("case %d: %s", i, case$info))
  }
})

test_that("the map matches the literal version at threshold ties", {
  # The threshold sits exactly on the energy of one element's window.
  set.seed(11)
  ties <- 0
  while (ties < 150) {
    nr <- sample(3:30, 1)
    nc <- sample(1:5, 1)
    x <- matrix(switch(sample(3, 1), rnorm(nr * nc), runif(nr * nc) * 1e3,
                       as.double(sample(-4:4, nr * nc, replace = TRUE))), nr, nc)
    total <- lit_matrix_energy(x)
    col <- sample(nc, 1)
    b <- lit_bounds(sample(0:(nr - 1), 1), sample(2:(nr + 1), 1), nr)
    e <- lit_energy(x[, col], b[1], b[2])
    tol <- threshold_tolerance(total, e)
    if (is.null(tol)) next
    ties <- ties + 1
    m <- sample(2:(nr + 3), 1)
    expect_identical(native_vdp2w(x, tol, m), lit_map(x, tol, m),
                     info = sprintf("tie %d: %d x %d", ties, nr, nc))
  }
})

test_that("a one-column map equals the smoother's first step", {
  set.seed(5)
  for (case in 1:60) {
    n <- sample(1:40, 1)
    x <- random_series(n)
    m <- sample(1:(n + 4), 1)
    tol <- random_tolerance()
    grown <- lit_grow(x, lit_threshold(x, tol), m)
    expect_identical(native_vdp2w(matrix(x), tol, m), matrix(as.integer(grown)),
                     info = sprintf("case %d", case))
    expect_identical(lit_map(matrix(x), tol, m), matrix(as.integer(grown)))
  }
})

test_that("empty matrices map to empty matrices of their shape", {
  expect_identical(native_vdp2w(matrix(numeric(0), 0, 3), 0.1, 4L),
                   matrix(integer(0), 0, 3))
  expect_identical(native_vdp2w(matrix(numeric(0), 4, 0), 0.1, 4L),
                   matrix(integer(0), 4, 0))
})

test_that("one row: the energy is 0 and every window passes unless T is NaN", {
  one_row <- matrix(c(5, -1, NaN, 2), 1)
  expect_identical(native_vdp2w(one_row, 0.1, 7L), matrix(7L, 1, 4))
  expect_identical(native_vdp2w(one_row, Inf, 7L), matrix(1L, 1, 4))
})

test_that("max_half_width 1 maps every element to 1", {
  expect_identical(native_vdp2w(worked_matrix, 0.1, 1L), matrix(1L, 6, 2))
})

test_that("of several tolerances the first counts", {
  expect_identical(native_vdp2w(worked_matrix, c(0.1, 5), 4L),
                   native_vdp2w(worked_matrix, 0.1, 4L))
})

test_that("a NaN in one column sets every element of every column to 1", {
  with_nan <- worked_matrix
  with_nan[2, 2] <- NaN
  expect_identical(native_vdp2w(with_nan, 0.1, 4L), matrix(1L, 6, 2))
})

test_that("a rough column raises the shared threshold: the others widen", {
  rough <- cbind(worked_matrix, c(0, 30, -30, 30, -30, 0))
  alone <- native_vdp2w(worked_matrix, 0.1, 4L)
  together <- native_vdp2w(rough, 0.1, 4L)
  expect_true(all(together[, 1:2] >= alone))
  expect_true(any(together[, 1:2] > alone))
})

test_that("an array of more than two dimensions maps its first nr * nc elements", {
  arr <- array(c(worked_matrix, rnorm(12)), c(6, 2, 2))
  expect_identical(native_vdp2w(arr, 0.1, 4L), native_vdp2w(worked_matrix, 0.1, 4L))
})

test_that("the R function maps columns of vectors, matrices and arrays", {
  x <- c(1, 2, 3, 10, 3, 2)
  expect_identical(vdp2w(x, 0.1, 4), native_vdp2w(matrix(x), 0.1, 4L)[, 1])
  expect_identical(vdp2w(1:6 * 1L, 0.1, 4), vdp2w(as.double(1:6), 0.1, 4))
  named <- worked_matrix
  dimnames(named) <- list(letters[1:6], c("p", "q"))
  expect_identical(dimnames(vdp2w(named, 0.1, 4)), dimnames(named))
  widths <- vdp2w(Nile, 0.1)
  expect_identical(tsp(widths), tsp(Nile))
  expect_identical(as.vector(widths), as.vector(native_vdp2w(matrix(as.vector(Nile)), 0.1, 10L)))
  expect_named(vdp2w(c(a = 1, b = 4, c = 2), 1, 3), c("a", "b", "c"))

  # Every column of every slice is a column; the threshold is shared.
  arr <- array(c(worked_matrix, c(0, 30, -30, 30, -30, 0), 1:6), c(6, 2, 2))
  flat <- native_vdp2w(matrix(arr, 6, 4), 0.1, 4L)
  expect_identical(vdp2w(arr, 0.1, 4), array(flat, c(6, 2, 2)))
})

test_that("huge max_half_width maps back exactly", {
  set.seed(9)
  for (case in 1:30) {
    x <- random_matrix()
    tol <- random_tolerance()
    m <- nrow(x) + sample(2:30, 1)
    # The R function refuses negative tolerances.
    if (tol < 0) next
    expect_identical(suppressWarnings(vdp2w(x, tol, m)), lit_map(x, tol, m),
                     info = sprintf("case %d", case))
  }
  expect_identical(vdp2w(worked_matrix, 0.1, .Machine$integer.max)[, 2],
                   rep(.Machine$integer.max, 6))
})

test_that("missing values are not met silently", {
  with_nan <- worked_matrix
  with_nan[2, 2] <- NaN
  expect_warning(widths <- vdp2w(with_nan, 0.1, 4), "missing values")
  expect_identical(widths, matrix(1L, 6, 2))
  expect_warning(vdp2w(cbind(c(1, Inf, Inf, 2)), 0.1, 4), "infinities")
  # One row forms no differences: its values never reach the energy.
  expect_silent(vdp2w(matrix(c(NA, 1, 2), 1), 0.1, 4))
  expect_silent(vdp2w(worked_matrix, 0.1, 4))
})

test_that("the native routine checks the shape before reading", {
  expect_error(native_vdp2w(c(1, 2, 3), 0.1, 4L), "'dim' attribute")
  one_dim <- array(c(1, 2, 3), 3)
  expect_error(native_vdp2w(one_dim, 0.1, 4L), "'dim' attribute")
  expect_error(native_vdp2w(array(numeric(0), c(3, 2, 0)), 0.1, 4L),
               "fewer elements")
  expect_error(native_vdp2w(worked_matrix, numeric(0), 4L), "'tolerance' must not be empty")
  # R's own errors, whose wording changes across versions and locales.
  expect_error(native_vdp2w(worked_matrix, 0.1, -3L), class = "error")
  expect_error(native_vdp2w(worked_matrix, 0.1, .Machine$integer.max), class = "error")
  expect_error(native_vdp2w(matrix(1:4, 2), 0.1, 4L), class = "error")
})

test_that("the worked examples give the exact doubles", {
  expect_bits(
    native_vdpg(c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1), 0.1, 4L),
    c(2, 2, 5 / 2, 10, 3 / 2, 3 / 2, 6 / 5, 7 / 6, 4 / 5, 1 / 2)
  )
  # Index 2 is a peak of both the series and its half-widths: trimmed.
  expect_bits(
    native_vdpg(c(0, 3, 4, 2, 4, 3, 1, 0, 2), 0.2, 5L),
    c(0, 3, 4, 3, 3, 8 / 3, 4 / 3, 1, 1)
  )
  expect_bits(vdpg(c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1), 0.1, 4),
              native_vdpg(c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1), 0.1, 4L))
})

test_that("the half-width steps behave as documented on the worked examples", {
  x <- c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1)
  expect_identical(lit_threshold(x, 0.1), 104 * 0.1)
  expect_identical(lit_grow(x, 104 * 0.1, 4), c(3, 2, 1, 1, 1, 2, 3, 4, 4, 4))
  y <- c(0, 3, 4, 2, 4, 3, 1, 0, 2)
  h <- lit_grow(y, lit_threshold(y, 0.2), 5)
  expect_identical(h, c(1, 1, 2, 1, 2, 2, 2, 2, 3))
  expect_identical(lit_trim(y, h), c(1, 1, 1, 1, 2, 2, 2, 2, 3))
})

test_that("edge cases of length, max_half_width and special values", {
  for (case in smoother_edge_cases) {
    expect_bits(native_vdpg(case$x, case$tolerance, case$max_half_width),
                case$expected, info = case$what)
  }
})

test_that("a tolerance of 1 or more gives the centred moving average", {
  set.seed(1)
  x <- cumsum(rnorm(40))
  for (m in c(2L, 5L, 17L, 45L)) {
    for (tol in c(1, 3, Inf)) {
      expect_bits(native_vdpg(x, tol, m), moving_average(x, m),
                  info = sprintf("m = %d, tolerance = %g", m, tol))
    }
  }
})

test_that("a matrix is smoothed as one series in column-major order", {
  x <- matrix(c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1), 5, 2)
  expect_bits(native_vdpg(x, 0.1, 4L), native_vdpg(as.vector(x), 0.1, 4L))
  expect_null(attributes(native_vdpg(x, 0.1, 4L)))
})

test_that("the smoother matches the literal version on random series", {
  set.seed(20261222)
  for (i in 1:300) {
    case <- random_case(sample(0:60, 1))
    expect_bits(native_vdpg(case$x, case$tolerance, case$max_half_width),
                lit_smooth(case$x, case$tolerance, case$max_half_width),
                info = sprintf("case %d: %s", i, case$info))
  }
})

test_that("the smoother matches the literal version at threshold ties", {
  # The threshold is put exactly on the energy of the window that centre i
  # tests at half-width j, so that window passes by equality and h[i] is j
  # only if every energy is rounded exactly as vdar defines it (a fused
  # multiply-add, for one, moves it by an ulp).
  set.seed(7)
  for (tie in 1:200) {
    case <- tie_case()
    expect_bits(native_vdpg(case$x, case$tolerance, case$max_half_width),
                lit_smooth(case$x, case$tolerance, case$max_half_width),
                info = sprintf("tie %d: %s", tie, case$info))
  }
})

test_that("the R function coerces, keeps attributes and caps huge widths", {
  xi <- c(1L, 2L, 3L, 10L, 3L, 2L, 1L, 0L, 0L, 1L)
  expect_bits(vdpg(xi, 0.1, 4), native_vdpg(as.double(xi), 0.1, 4L))
  expect_bits(vdpg(c(TRUE, FALSE, TRUE, TRUE), 0.5, 3),
              native_vdpg(c(1, 0, 1, 1), 0.5, 3L))
  named <- c(a = 1, b = 5, c = 2)
  expect_named(vdpg(named, 0.5, 2), c("a", "b", "c"))
  smoothed <- vdpg(Nile, 0.1)
  expect_bits(as.vector(smoothed), native_vdpg(as.vector(Nile), 0.1, 10L))
  expect_s3_class(smoothed, "ts")
  expect_identical(tsp(smoothed), tsp(Nile))
})

test_that("matrices and arrays are smoothed column by column", {
  set.seed(2)
  m <- matrix(cumsum(rnorm(60)), 20, 3, dimnames = list(NULL, c("a", "b", "c")))
  by_column <- m
  for (j in 1:3) by_column[, j] <- native_vdpg(m[, j], 0.1, 10L)
  expect_bits(vdpg(m, 0.1), by_column)
  arr <- array(m, c(20, 1, 3))
  expect_bits(vdpg(arr, 0.1), array(by_column, c(20, 1, 3)))
  # Row names travel with every column that `[` cuts from a plain matrix;
  # with na.rm a column with a gap is smoothed without it and keeps it.
  named <- m
  rownames(named) <- paste0("r", 1:20)
  named[4, 2] <- NA
  by_column[, 2] <- replace(named[, 2], -4,
                            native_vdpg(named[-4, 2], 0.1, 10L))
  smoothed <- vdpg(named, 0.1, na.rm = TRUE)
  expect_bits(unname(smoothed), unname(by_column))
  expect_identical(dimnames(smoothed), dimnames(named))

  smoothed <- vdpg(EuStockMarkets, 0.01, 20)
  expect_s3_class(smoothed, "mts")
  expect_identical(tsp(smoothed), tsp(EuStockMarkets))
  expect_identical(colnames(smoothed), colnames(EuStockMarkets))
  expect_bits(as.vector(smoothed[, "FTSE"]),
              native_vdpg(as.vector(EuStockMarkets[, "FTSE"]), 0.01, 20L))
})

test_that("missing values are not met silently", {
  # (What the window rule does with them, which na.rm = FALSE asks for.)
  expect_warning(out <- vdpg(c(1, -0, 7, 2, NaN, 3, 9, 1), 0.5, 5, na.rm = FALSE),
                 "missing values")
  expect_bits(out, c(1, 0, 7, 2, NaN, 3, 9, 1))
  expect_warning(vdpg(c(1, NA, 3), na.rm = FALSE), "remove or fill")
  expect_warning(vdpg(c(1, Inf, Inf, 4)), "infinities")
  # Only the column holding the missing value stays as it is.
  m <- cbind(c(1, 5, 2, 8, 3), c(1, 5, NA, 8, 3))
  expect_warning(out <- vdpg(m, 1, 3, na.rm = FALSE), "are returned unsmoothed")
  expect_bits(out[, 1], native_vdpg(m[, 1], 1, 3L))
  expect_bits(out[, 2], m[, 2])
  # A single value forms no differences: nothing is undefined.
  expect_silent(vdpg(NA_real_))
  expect_warning(vdpg(c(1, Inf, 2)), "infinite values")
})

test_that("any max_half_width above n + 2 smooths exactly as n + 2", {
  set.seed(3)
  for (case in 1:40) {
    n <- sample(1:15, 1)
    x <- random_series(n)
    tol <- random_tolerance()
    capped <- lit_smooth(x, tol, n + 2)
    for (m in c(n + 3, n + 10, 3 * n + 7)) {
      expect_bits(lit_smooth(x, tol, m), capped,
                  info = sprintf("case %d: n = %d, m = %d", case, n, m))
    }
    # The R function refuses negative tolerances.
    if (tol >= 0) {
      expect_bits(suppressWarnings(vdpg(x, tol, .Machine$integer.max,
                                        na.rm = FALSE)), capped)
    }
  }
})

test_that("the native routine fails through R for what it cannot take", {
  expect_error(native_vdpg(c(1, 2, 3), numeric(0), 3L), "'tolerance' must not be empty")
  # R's own errors, whose wording changes across versions and locales:
  # buffers that cannot be allocated, and vectors of the wrong type.
  expect_error(native_vdpg(c(1, 2, 3), 0.1, -3L), class = "error")
  expect_error(native_vdpg(c(1, 2, 3), 0.1, NA_integer_), class = "error")
  expect_error(native_vdpg(c(1, 2, 3), 0.1, .Machine$integer.max), class = "error")
  expect_error(native_vdpg(c(1, 2, 3), 0.1, .Machine$integer.max - 1L), class = "error")
  expect_error(native_vdpg(1:3, 0.1, 3L), class = "error")
  expect_error(native_vdpg(c(1, 2, 3), 1L, 3L), class = "error")
})

# What the R functions add to the native routines: the default tolerance,
# na.rm, classed inputs, argument checks and warnings, empty inputs.

test_that("the default tolerance is adaptive_tolerance() of each series", {
  set.seed(12)
  m <- cbind(cumsum(rnorm(300)), rnorm(300))
  for (max_half_width in c(2, 10, 40)) {
    tol <- adaptive_tolerance(300, max_half_width)
    expect_bits(vdpg(m, max_half_width = max_half_width),
                cbind(native_vdpg(m[, 1], tol, max_half_width),
                      native_vdpg(m[, 2], tol, max_half_width)))
    expect_identical(vdpg_windows(m[, 1], max_half_width = max_half_width),
                     vdpg_windows(m[, 1], tol, max_half_width))
    # vdp2w() shares one threshold over the matrix: the length of a series
    # with as many differences, 2 * 299.
    expect_identical(vdp2w(m, max_half_width = max_half_width),
                     native_vdp2w(m, adaptive_tolerance(2 * 299 + 1, max_half_width),
                                  as.integer(max_half_width)))
  }
  # With na.rm, the number of values present counts.
  x <- m[, 1]
  x[c(5, 90, 91)] <- NA
  expect_bits(vdpg(x, na.rm = TRUE)[-c(5, 90, 91)],
              native_vdpg(x[-c(5, 90, 91)], adaptive_tolerance(297, 10), 10L))
})

test_that("na.rm = TRUE smooths the values present as one series", {
  set.seed(13)
  for (case in 1:80) {
    n <- sample(1:50, 1)
    x <- switch(sample(3, 1), rnorm(n), cumsum(rnorm(n)),
                as.double(sample(-3:3, n, replace = TRUE)))
    missing <- sample(n, sample(0:min(n, 8), 1))
    x[missing] <- sample(c(NA, NaN), length(missing), replace = TRUE)
    present <- !is.na(x)
    tol <- sample(c(0, 0.01, 0.1, 0.5, 1, runif(1)), 1)
    m <- sample(1:(n + 3), 1)
    info <- sprintf("case %d: n = %d, m = %d, tolerance = %g", case, n, m, tol)
    smoothed <- expect_silent(vdpg(x, tol, m, na.rm = TRUE))
    expect_bits(smoothed[present], lit_smooth(x[present], tol, m), info = info)
    # The missing values come back as they were, NA or NaN.
    expect_identical(smoothed[!present], x[!present], info = info)
  }
  # Without na.rm the warning says that it exists.
  expect_warning(vdpg(c(1, NA, 3, 4), na.rm = FALSE), "na.rm = TRUE")
  # Per column: only the column holding NA loses anything.
  m <- cbind(a = c(1, 5, 2, 8, 3, 4), b = c(1, 5, NA, 8, 3, 4))
  smoothed <- expect_silent(vdpg(m, 0.5, 3, na.rm = TRUE))
  expect_bits(smoothed[, "a"], native_vdpg(m[, "a"], 0.5, 3L))
  expect_bits(smoothed[-3, "b"], native_vdpg(m[-3, "b"], 0.5, 3L))
  expect_identical(smoothed[[3, "b"]], NA_real_)
  expect_identical(dimnames(smoothed), dimnames(m))
  expect_identical(vdpg(c(NA_real_, NA_real_), na.rm = TRUE), c(NA_real_, NA_real_))
})

# A class that stores something other than plain numbers in its doubles:
# thousandths, which its as.double() method turns into the values meant.
as.double.vdar_test_milli <- function(x, ...) unclass(x) / 1000
registerS3method("as.double", "vdar_test_milli", as.double.vdar_test_milli)

test_that("classed inputs are read through as.double() and lose their class", {
  values <- c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1)
  milli <- structure(values * 1000, names = letters[1:10],
                     class = "vdar_test_milli")
  smoothed <- vdpg(milli, 0.1, 4)
  expect_bits(smoothed, setNames(native_vdpg(values, 0.1, 4L), letters[1:10]))
  widths <- vdp2w(milli, 0.1, 4)
  expect_identical(widths, setNames(native_vdp2w(matrix(values), 0.1, 4L)[, 1],
                                    letters[1:10]))
  windows <- vdpg_windows(values, 0.1, 4)
  rownames(windows) <- letters[1:10]
  expect_identical(vdpg_windows(milli, 0.1, 4), windows)
  # Only names, dim, dimnames and the time base are kept.
  framed <- structure(matrix(values * 1000, 5, dimnames = list(NULL, c("p", "q"))),
                      class = "vdar_test_milli", units = "mm")
  expect_identical(attributes(vdp2w(framed, 0.1, 4)),
                   list(dim = c(5L, 2L), dimnames = list(NULL, c("p", "q"))))
  # Time series keep their class; so does a plain matrix.
  expect_identical(attributes(vdpg(Nile, 0.1)), attributes(Nile))
  expect_identical(attributes(vdp2w(EuStockMarkets, 0.1)), attributes(EuStockMarkets))
})

test_that("the columns of classed, integer and logical matrices are their values", {
  # Columns are cut from the object itself only where its doubles are the
  # values; the others are cut from what as.double() gives.
  values <- matrix(c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1, 4, 0, 2, 5, 1), 5)
  native_vdpg_columns <- function(v) {
    vapply(1:3, function(j) native_vdpg(as.double(v[, j]), 0.1, 4L), numeric(5))
  }
  cases <- list(
    milli = structure(values * 1000, dim = c(5L, 3L),
                      class = "vdar_test_milli"),
    integer = matrix(as.integer(values), 5),
    logical = matrix(values > 1.5, 5))
  expected <- list(milli = values, integer = values, logical = values > 1.5)
  for (case in names(cases)) {
    result <- vdpg(cases[[case]], 0.1, 4)
    attributes(result) <- list(dim = c(5L, 3L))
    expect_bits(result, native_vdpg_columns(expected[[case]]), info = case)
  }
})

test_that("tolerances are non-negative numbers; undefined thresholds warn", {
  # Inf * an energy of 0 is NaN: no window passes.
  expect_warning(widths <- vdp2w(c(3, 3, 3, 3), Inf, 4), "undefined")
  expect_identical(widths, rep(1L, 4))
  expect_warning(vdp2w(matrix(1:3, 1), Inf, 4), "undefined")
  expect_warning(smoothed <- vdpg(c(3, 3, 3, 3), Inf, 4), "undefined")
  expect_bits(smoothed, c(3, 3, 3, 3))
  # 0 * an infinite energy is NaN too, whether from an infinite value or
  # from squares that overflow.
  expect_warning(vdpg(c(1, Inf, 2, 4), 0, 3), "undefined")
  expect_warning(smoothed <- vdpg(c(0, 1e200, 0, 5), 0, 3), "undefined")
  expect_bits(smoothed, c(0, 1e200, 0, 5))
  expect_warning(vdp2w(c(0, 1e200, 0, 5), 0, 3), "undefined")
  # Tolerances 0 and Inf where the threshold is defined are silent.
  expect_silent(vdpg(c(1, 4, 2, 8), 0, 3))
  expect_silent(vdpg(c(1, 4, 2, 8), Inf, 3))
  # Infinite values: every window holding one averages to +-Inf or NaN.
  expect_warning(smoothed <- vdpg(c(Inf, 0, -Inf), 1, 3), "infinite values")
  expect_bits(smoothed, rep(NaN, 3))
  expect_warning(vdp2w(c(1, Inf, 2), 0.5, 3), "infinite values")
  expect_warning(vdpg_windows(c(1, Inf, 2), 0.5, 3), "infinite values")
  # Nothing to decide: one value, or no window above half-width 1.
  expect_silent(vdpg(c(1, NA, Inf, Inf), 0.5, 1))
  expect_silent(vdpg(Inf, Inf))
})

test_that("warnings name the function called", {
  # Errors: see test-arguments.R.
  condition_function <- function(expr) {
    condition <- tryCatch(expr, condition = identity)
    deparse(conditionCall(condition)[[1]])
  }
  for (name in c("vdpg", "vdp2w", "vdpg_windows")) {
    f <- get(name)
    calls <- list(if (name == "vdp2w") quote(f(c(1, NA, 3))) else
                    quote(f(c(1, NA, 3), na.rm = FALSE)),
                  quote(f(c(1, Inf, 3))),
                  quote(f(c(0, 1e160, 0, 5), 0.1)),
                  quote(f(c(0, 3, 1, 2) * 1e-300, 0.1)))
    for (call in calls) {
      expect_identical(condition_function(eval(call)), "f",
                       info = paste(name, deparse(call)))
    }
  }
})

test_that("empty inputs of any extent return at once", {
  peak_mb <- function(expr) {
    invisible(gc(reset = TRUE))
    before <- gc()[2, 6]
    force(expr)
    gc()[2, 6] - before
  }
  cases <- list(
    list(quote(vdpg(matrix(numeric(0), 1e9, 0))), c(1e9, 0)),
    list(quote(vdpg(matrix(numeric(0), 0, 1e7))), c(0, 1e7)),
    list(quote(vdp2w(matrix(numeric(0), 1e9, 0))), c(1e9, 0)),
    list(quote(vdp2w(matrix(numeric(0), 0, 1e7))), c(0, 1e7)),
    list(quote(vdpg_windows(matrix(numeric(0), 0, 1e3))), c(0, 2, 1e3)),
    list(quote(vdpg_windows(matrix(numeric(0), 1e9, 0))), c(1e9, 2, 0)),
    list(quote(native_vdp2w(matrix(numeric(0), 1e8, 0), 0.1, 4L)), c(1e8, 0)),
    # More columns than an extent holds, in an array of no values.
    list(quote(vdpg(array(numeric(0), c(0, 1e5, 1e5)))), c(0, 1e5, 1e5)),
    list(quote(vdp2w(array(numeric(0), c(0, 1e5, 1e5)))), c(0, 1e5, 1e5)),
    list(quote(vdpg_windows(array(numeric(0), c(0, 1e5, 1e5)))), c(0, 2, 1e5, 1e5))
  )
  for (case in cases) {
    result <- NULL
    expect_lt(peak_mb(result <- eval(case[[1]])), 10, label = deparse(case[[1]]))
    expect_identical(dim(result), as.integer(case[[2]]))
    expect_length(result, 0)
  }
})

test_that("the native routines read one element of the tolerance", {
  invisible(gc(reset = TRUE))
  before <- gc()[2, 6]
  # A deferred sequence of a billion doubles: 8 GB if expanded.
  huge <- as.double(1:1e9)
  expect_bits(native_vdpg(c(1, 2, 3), huge, 3L), c(2, 2, 2))
  expect_identical(native_vdp2w(matrix(c(1, 2, 3)), huge, 3L), matrix(3L, 3, 1))
  expect_lt(gc()[2, 6] - before, 10)
  # Values of other types fail through R's error mechanism.
  for (bad in list(1L, TRUE, "1", NULL, list(1))) {
    expect_error(native_vdpg(c(1, 2, 3), bad, 3L))
    expect_error(native_vdp2w(matrix(c(1, 2, 3)), bad, 3L))
  }
})

test_that("by default missing values are smoothed around and stay NA, wherever they are", {
  set.seed(14)
  x <- cumsum(rnorm(60))
  x[c(1, 7, 8, 33)] <- c(NA, NaN, NA, NA)
  present <- !is.na(x)
  tol <- adaptive_tolerance(sum(present), 10)
  expected <- x
  expected[present] <- lit_smooth(x[present], tol, 10L)
  # A series, a matrix column, a list member: the values present as one
  # series of their own length, bit for bit; NA and NaN kept in place.
  expect_bits(expect_silent(vdpg(x)), expected)
  other <- rnorm(60)
  m <- expect_silent(vdpg(cbind(a = other, b = x)))
  expect_bits(m[, "b"], expected)
  expect_bits(m[, "a"], native_vdpg(other, adaptive_tolerance(60, 10), 10L))
  expect_bits(expect_silent(vdpg(list(p = other, q = x)))$q, expected)
  expect_bits(expect_silent(vdpg(data.frame(p = other, q = x)))$q, expected)
  windows <- expect_silent(vdpg_windows(x))
  expect_true(all(is.na(windows[!present, ])))
  expect_identical(windows, vdpg_windows(x, na.rm = TRUE))
  # A long series, whose result is looked at before its values.
  long <- cumsum(rnorm(2^14))
  long[c(5, 2^13 + 1)] <- NA
  kept <- long[!is.na(long)]
  expected <- long
  expected[!is.na(long)] <- native_vdpg(kept, adaptive_tolerance(length(kept), 10),
                                        10L)
  expect_bits(expect_silent(vdpg(long)), expected)
  expect_bits(expect_silent(vdpg(long, 0.01, 4))[!is.na(long)],
              native_vdpg(kept, 0.01, 4L))
  # Nothing to smooth: no warning from looking at no values.
  expect_identical(expect_silent(vdpg(list(numeric(0), a = numeric(0)))),
                   list(numeric(0), a = numeric(0)))
  # Missing values only: returned as they are.
  expect_identical(expect_silent(vdpg(c(NA_real_, NaN, NA))), c(NA, NaN, NA))
})

# The grouped fixture: two groups of 20 values, a gap in each, and what
# smoothing each group around its gap gives.
grouped_fixture <- function() {
  set.seed(15)
  y <- cumsum(rnorm(40))
  y[c(3, 25)] <- NA
  id <- rep(1:2, each = 20)
  by_group <- unlist(lapply(split(y, id), function(v) {
    present <- !is.na(v)
    v[present] <- lit_smooth(v[present], adaptive_tolerance(sum(present), 10),
                             10L)
    v
  }), use.names = FALSE)
  list(y = y, id = id, by_group = by_group)
}

test_that("data.table groups are smoothed around their gaps, and warnings name the group", {
  skip_if_not_installed("data.table")
  f <- grouped_fixture()
  # (data.table's `[` works as data.table only for code that knows it:
  # the global environment does, this package's namespace does not.)
  in_global <- function(expr) {
    eval(expr, list2env(list(dt = data.table::data.table(id = f$id, y = f$y)),
                        parent = globalenv()))
  }
  out <- expect_silent(in_global(quote(dt[, list(s = vdar::vdpg(y)),
                                          by = "id"])))
  expect_bits(out$s, f$by_group)
  # With na.rm = FALSE the rule meets the gap, and the warning says where.
  warnings <- character(0)
  withCallingHandlers(
    in_global(quote(dt[, list(s = vdar::vdpg(y, na.rm = FALSE)), by = "id"])),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  expect_length(warnings, 2L)
  expect_match(warnings[1], "'x' has missing values.*\\(in the group id = 1\\)")
  expect_match(warnings[2], "\\(in the group id = 2\\)")
})

test_that("dplyr groups are smoothed around their gaps", {
  skip_if_not_installed("dplyr")
  f <- grouped_fixture()
  grouped <- dplyr::group_by(data.frame(id = f$id, y = f$y), id)
  out <- expect_silent(dplyr::mutate(grouped, s = vdpg(y)))
  expect_bits(out$s, f$by_group)
})

test_that("warnings about a matrix name its columns", {
  m <- cbind(a = c(1, 5, 2, 8), b = c(1, NA, 3, 4), c = c(NaN, 1, 2, 3))
  expect_warning(vdpg(m, na.rm = FALSE),
                 "each of columns 2 \\('b'\\), 3 \\('c'\\) of 'x' has missing")
  expect_warning(vdpg_windows(m[, 1:2], na.rm = FALSE),
                 "column 2 \\('b'\\) of 'x' has missing")
  spike <- cbind(1:6, c(1, 2, 1e160, 3, 1, 2))
  expect_warning(vdpg(spike, 0.1), "energy of column 2 of 'x' overflows")
})

test_that("a data frame is the list of its columns, and bad members are named", {
  frame <- data.frame(a = rnorm(20), b = 1:20)
  expect_identical(vdpg(frame), list(a = vdpg(frame$a), b = vdpg(frame$b)))
  expect_identical(vdpg_windows(frame, 0.2, 4),
                   list(a = vdpg_windows(frame$a, 0.2, 4),
                        b = vdpg_windows(frame$b, 0.2, 4)))
  frame$c <- letters[1:20]
  for (f in list(vdpg, vdpg_windows)) {
    expect_error(f(frame), "'x\\[\\[\"c\"\\]\\]' must be numeric")
    expect_error(f(frame, "cv", "cv"), "'x\\[\\[\"c\"\\]\\]' must be numeric")
  }
  expect_error(vdpg(list(1:5, list(1, 2))), "'x\\[\\[2\\]\\]' must be numeric")
  expect_error(vdpg(list(1:5, list(1, 2)), "cv"), "'x\\[\\[2\\]\\]' must be numeric")
  expect_error(vdpg(list(a = 1:5), "cv", 0), "'max_half_width' must be")
  expect_error(vdpg(list(a = 1:5), "CV"), "'tolerance' must be .*\"cv\"")
})

test_that("\"cv\" on a list or data frame chooses for every member", {
  set.seed(16)
  smooth <- 3 * sin(seq_len(200) / 15) + rnorm(200, sd = 0.3)
  rough <- rnorm(200)
  for (f in list(vdpg, vdpg_windows)) {
    chosen <- f(list(s = smooth, r = rough), "cv", "cv")
    expect_identical(chosen$s, f(smooth, "cv", "cv"))
    expect_identical(chosen$r, f(rough, "cv", "cv"))
    expect_identical(f(data.frame(s = smooth, r = rough), "cv", "cv"), chosen)
    expect_identical(f(list(smooth, smooth), "cv", 5),
                     list(f(smooth, "cv", 5), f(smooth, "cv", 5)))
  }
  # The members' choices differ, so the list cannot be one vdpg(x, 1, 10).
  chosen <- vdpg(list(s = smooth, r = rough), "cv", "cv")
  expect_false(identical(attributes(chosen$s), attributes(chosen$r)))
  # A member's warnings name it.
  expect_warning(vdpg(list(ok = smooth, bad = c(1, Inf, Inf, 2, 3)), "cv"),
                 "'x\\[\\[\"bad\"\\]\\]' has neighbouring infinities")
})

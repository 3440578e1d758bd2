# What the package promises on every platform and compiler: its results
# are identical bit for bit, except which NaN a NaN result is. A window
# holding NA, NaN or infinities of both signs averages to NA or to NaN,
# with the sign and payload bits that the processor's arithmetic gives, as
# in base R (where NA_real_ + NaN is NA on some processors and NaN on
# others); is.na() of every result, every other bit (signs of zeros
# included), every window and every half-width are the same everywhere.
# The windows cannot follow the payloads: every comparison with a NaN is
# false, whichever NaN it is.

# The bits of every element of a double vector, as hexadecimal strings.
double_bits <- function(x) {
  bytes <- writeBin(as.double(x), raw(), endian = "big")
  vapply(seq_along(x), function(i) paste(bytes[8 * i - 7:0], collapse = ""),
         character(1))
}

# The double with the bits of a hexadecimal string of 16 digits.
double_from_bits <- function(hex) {
  digits <- substring(hex, seq(1, 15, 2), seq(2, 16, 2))
  readBin(as.raw(strtoi(digits, 16L)), "double", endian = "big")
}

# The promise: the same missing results, and the same bits everywhere else.
expect_promised <- function(object, expected, info = NULL) {
  expect_identical(is.na(object), is.na(expected), info = info)
  present <- !is.na(expected)
  expect_identical(double_bits(object[present]), double_bits(expected[present]),
                   info = info)
}

nan_kinds <- list(
  "NA" = NA_real_,
  "NaN" = NaN,
  "NaN with the sign bit (x86's default NaN)" = double_from_bits("fff8000000000000"),
  "NaN with a payload" = double_from_bits("7ff8000000000123"))

test_that("the bits helpers read and write the bits of doubles", {
  expect_identical(double_bits(c(1, -0, 0, -Inf)),
                   c("3ff0000000000000", "8000000000000000", "0000000000000000",
                     "fff0000000000000"))
  expect_identical(double_bits(double_from_bits("7ff8000000000123")),
                   "7ff8000000000123")
  # R's NA is a NaN whose low word is 1954; the other kinds are NaN.
  expect_identical(vapply(nan_kinds, is.na, logical(1)), rep(TRUE, 4),
                   ignore_attr = TRUE)
  expect_identical(vapply(nan_kinds, is.nan, logical(1)),
                   c(FALSE, TRUE, TRUE, TRUE), ignore_attr = TRUE)
})

test_that("which NaN a series holds changes no window, no half-width and no other value", {
  set.seed(301)
  for (case in 1:40) {
    n <- sample(c(sample(3:40, 1), sample(200:3000, 1)), 1)
    x <- switch(sample(3, 1), cumsum(rnorm(n)), rnorm(n),
                rep(c(0, 4, 1), length.out = n)[ceiling(seq_len(n) / max(1, n / 9))])
    missing <- sample(n, sample(1:3, 1))
    m <- sample(c(2, 3, sample(4:30, 1)), 1)
    tolerance <- sample(list(NULL, 0.01, 0.3), 1)[[1]]
    info <- sprintf("case %d: n = %d, m = %d, missing at %s", case, n, m,
                    paste(missing, collapse = ", "))
    as_kind <- function(kind) replace(x, missing, nan_kinds[[kind]])
    for (na.rm in c(FALSE, TRUE)) {
      smoothed <- function(kind) {
        suppressWarnings(vdpg(as_kind(kind), tolerance, m, na.rm = na.rm))
      }
      windows <- function(kind) {
        suppressWarnings(vdpg_windows(as_kind(kind), tolerance, m, na.rm = na.rm))
      }
      expected <- smoothed("NA")
      # The values present are smoothed; only the missing ones stay missing.
      expect_identical(is.na(expected), is.na(as_kind("NA")),
                       info = sprintf("%s, na.rm = %s", info, na.rm))
      for (kind in names(nan_kinds)[-1]) {
        what <- sprintf("%s, %s, na.rm = %s", info, kind, na.rm)
        expect_promised(smoothed(kind), expected, info = what)
        expect_identical(windows(kind), windows("NA"), info = what)
      }
    }
    map <- function(kind) {
      suppressWarnings(vdp2w(matrix(as_kind(kind), ncol = 1),
                             if (is.null(tolerance)) 0.1 else tolerance, m))
    }
    for (kind in names(nan_kinds)[-1]) {
      expect_identical(map(kind), map("NA"), info = paste(info, kind, sep = ", "))
    }
  }
})

test_that("windows holding infinities of both signs are missing, every other value has the reference's bits", {
  skip_without_reference()
  # With a lone infinity of each sign, apart, the whole energy is infinite:
  # a positive tolerance passes every window, and every window holding both
  # averages Inf + -Inf, a NaN whose bits follow the processor. Negative
  # zeros among the other values must keep their signs where they are alone.
  cases <- data.frame(
    n =         c(6,   9,   40,   40,  300, 3000, 5000, 5000),
    m =         c(2,   2,    3,   12,   40,    9,   70,    3),
    plus_at =   c(2,   8,    5,    1,  120,  100, 4990, 2500),
    minus_at =  c(4,   6,   20,   40,  150,  110, 4900, 2600),
    tolerance = c(1, 0.2, 1e-3,    1,  0.2,    1, 1e-3,  0.5))
  set.seed(302)
  for (i in seq_len(nrow(cases))) {
    with(cases[i, ], {
      x <- rnorm(n)
      x[sample(n, 3)] <- -0
      x[c(plus_at, minus_at)] <- c(Inf, -Inf)
      result <- native_vdpg(x, tolerance, m)
      info <- sprintf("n = %d, m = %d, Inf at %d, -Inf at %d", n, m, plus_at, minus_at)
      expect_promised(result, reference_vdpg(x, tolerance, m), info = info)
      # The case reaches windows holding both infinities when they are
      # closer than the widest window.
      expect_identical(any(is.na(result)), abs(plus_at - minus_at) <= 2 * m - 2,
                       info = info)
    })
  }
})

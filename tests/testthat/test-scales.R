# Thresholds that do not mean what the tolerance asks for: energies that
# overflow or underflow, means that overflow, and the undefined ones. Each
# warns, naming the function, on short series (checked from the values)
# and on long ones (whose results are looked at first: see
# result_rules_out_problems()), and the warnings agree.

scale_cases <- function(n) {
  set.seed(n)
  noise <- rnorm(n)
  spike <- noise
  spike[n %/% 3] <- 1e160
  with_inf <- noise
  with_inf[n %/% 2] <- Inf
  with_na <- noise
  with_na[n - 5] <- NaN
  pair <- noise
  pair[10:11] <- -Inf
  list(
    list("spike of 1e160", spike, NULL, "overflows to Inf"),
    list("noise * 1e-300", noise * 1e-300, NULL, "underflows to 0"),
    list("noise * 2^-1000", noise * 2^-1000, 0, "underflows to 0"),
    list("1e307 everywhere", rep(1e307, n), NULL, "window sums of (each of columns .* of )?'x(\\[\\[1\\]\\])?' overflow"),
    list("a lone Inf", with_inf, NULL, "infinite values"),
    list("a NaN", with_na, NULL, "missing values"),
    list("-Inf next to -Inf", pair, NULL, "neighbouring infinities"),
    list("Inf with tolerance 0", with_inf, 0, "undefined"),
    list("spike of 1e160, tolerance 0", spike, 0, "undefined"),
    list("a constant, tolerance Inf", rep(3, n), Inf, "undefined"),
    # Near the limits the checks rely on: values of about 2^-486 one ulp
    # apart underflow; alternating +-2^511 overflow in one square.
    list("ulps near 2^-486", 2^-486 * (1 + sample(0:1, n, TRUE) * 2^-52), 0.1,
         "underflows to 0"),
    list("alternating 2^511", 2^511 * rep(c(1, -1), length.out = n), 0.1,
         "overflows to Inf"),
    # The same with the largest magnitude on the negative side only.
    list("ulps near -2^-486", -2^-486 * (1 + sample(0:1, n, TRUE) * 2^-52),
         0.1, "underflows to 0"),
    list("0 and -2^511", -2^511 * sample(0:1, n, TRUE), 0.1,
         "overflows to Inf"),
    list("noise", noise, NULL, NA),
    list("noise * 2^-400", noise * 2^-400, NULL, NA),
    list("noise * 2^400", noise * 2^400, NULL, NA),
    list("spike of 1e160, tolerance 1", spike, 1, NA),
    list("noise, tolerance Inf", noise, Inf, NA),
    list("1e300 everywhere", rep(1e300, n), NULL, NA),
    list("a constant", rep(3, n), 0.1, NA)
  )
}

expect_outcome <- function(expr, expected, info) {
  if (is.na(expected)) {
    expect_silent(expr)
  } else {
    expect_warning(expr, expected, info = info)
  }
}

test_that("extreme scales warn, short or long, in every function", {
  for (n in c(300, 2^15)) {
    for (case in scale_cases(n)) {
      x <- case[[2]]
      tol <- case[[3]]
      info <- paste(case[[1]], "n =", n)
      # (na.rm = FALSE: the NaN of a case meets the window rule.)
      expect_outcome(vdpg(x, tol, na.rm = FALSE), case[[4]], info)
      expect_outcome(vdpg(cbind(x, x), tol, na.rm = FALSE), case[[4]], info)
      expect_outcome(vdpg(list(x), tol, na.rm = FALSE), case[[4]], info)
      # Short columns, whose first values are tiny or not.
      if (n == 300) {
        expect_outcome(vdpg(matrix(x, 20), tol, na.rm = FALSE), case[[4]], info)
      }
      # The map and the windows have no means.
      if (!grepl("window sums", case[[4]], fixed = TRUE)) {
        expect_outcome(vdpg_windows(x, tol, na.rm = FALSE), case[[4]], info)
        expect_outcome(vdp2w(x, tol), case[[4]], info)
        if (n == 300) {
          expect_outcome(vdpg_windows(matrix(x, 20), tol, na.rm = FALSE),
                         case[[4]], info)
        }
      }
    }
  }
})

test_that("rescaling by a power of 2 removes the warning and changes no window", {
  set.seed(3)
  x <- rnorm(500) * 1e-300
  expect_warning(vdpg(x), "rescale 'x'")
  scaled <- x * 2^1000
  expect_silent(vdpg(scaled))
  y <- rnorm(500)
  y[100] <- 1e160
  expect_warning(vdp2w(y), "rescale 'x'")
  expect_identical(suppressWarnings(vdpg_windows(y * 2^-600)),
                   vdpg_windows(y * 2^-600 * 2^100))
})

test_that("a long series is looked at in full when its segments settle nothing", {
  # A moving average everywhere (tolerance 1): every segment agrees with
  # the moving average, so the values are looked at, and there is nothing.
  set.seed(4)
  x <- cumsum(rnorm(2^15))
  expect_silent(vdpg(x, 1))
  # Missing values far from the segments still warn.
  x[2^14 + 7] <- NA
  expect_warning(vdpg(x, na.rm = FALSE), "missing values")
  # A series rough everywhere, where no window passes.
  expect_silent(vdpg(rep(c(0, 1), 2^14), 0))
})

# Squares that partly underflow (subnormal, or 0 where the values differ)
# lose bits that the series times a power of 2 keeps. The warning names
# that power, where the windows differ from those of the rescaled series,
# and comes at the first power of 2 where they do, not one above it (the
# windows at the default max_half_width of 10, and at 40).
test_that("squares that partly underflow warn where the windows first change", {
  set.seed(7)
  x <- rnorm(1000)
  for (m in c(10, 40)) {
    windows <- vdpg_windows(x, max_half_width = m)
    changed <- vapply(520:545, function(k) {
      !identical(suppressWarnings(vdpg_windows(x * 2^-k, max_half_width = m)),
                 windows)
    }, logical(1))
    first <- (520:545)[which(changed)[1]]
    expect_false(is.na(first))
    info <- sprintf("m = %d, first change at 2^-%d", m, first)
    above <- x * 2^-(first - 1)
    expect_silent(vdpg(above, max_half_width = m))
    expect_silent(vdpg_windows(above, max_half_width = m))
    expect_silent(vdp2w(above, max_half_width = m))
    at <- x * 2^-first
    message <- "squared differences of 'x' underflow .* rescale 'x' by 2\\^[0-9]+"
    expect_warning(vdpg(at, max_half_width = m), message, info = info)
    expect_warning(vdpg_windows(at, max_half_width = m), message, info = info)
    expect_warning(vdp2w(at, max_half_width = m), message, info = info)
    expect_warning(vdpg(cbind(at, at), max_half_width = m),
                   "squared differences of each of columns 1 .*, 2 .* of 'x' underflow",
                   info = info)
    expect_warning(vdpg(list(at), max_half_width = m), "rescale 'x\\[\\[1\\]\\]'", info = info)
    # The power named gives the series' own windows back, silently.
    warned <- tryCatch(vdpg(at, max_half_width = m),
                       warning = function(w) conditionMessage(w))
    power <- as.numeric(sub(".*by 2\\^([0-9]+).*", "\\1", warned))
    expect_identical(expect_silent(vdpg_windows(at * 2^power, max_half_width = m)),
                     windows, info = info)
  }
})

# The cross-validation score against a literal one, value by value: every
# value predicted by the mean of its window without the neighbourhood of
# h values on each side, and by its outer neighbours where nothing else
# is left. The score sums the neighbourhood once per series and anew only
# where a window cuts it short; narrow windows (low tolerances, jumps)
# cut it on either side, and the ends of the series cut it too.

# A value kept alone counts twice its error, or twice the noise variance
# where its error exceeds the feature level of literal_noise().
literal_errors <- function(x, first, last, h, noise = literal_noise(x)) {
  n <- length(x)
  centred <- x - mean(x)
  vapply(seq_len(n), function(i) {
    window <- first[i]:last[i]
    outside <- window[abs(window - i) > h]
    prediction <- if (length(outside)) {
      mean(centred[outside])
    } else {
      (centred[max(1, i - h - 1)] + centred[min(n, i + h + 1)]) / 2
    }
    error <- (centred[i] - prediction)^2
    if (length(window) > 1L) return(error)
    if (error > noise[["level"]]) 2 * noise[["variance"]] else 2 * error
  }, 0)
}

# The noise as the score reads it: the departures of every value from the
# median of its two neighbours on each side, their MAD as the scale, a
# noise variance of that scale squared over 1.3, and a feature level of
# (4.5 scales)^2 where the departures have normal tails: no more between
# 3 and 4.5 scales than the 99% point of a normal's Poisson count (at
# least one expected), and a mean square within 4.5 scales no more than
# 1 + 1.5 sqrt(4.5 / m) scales^2 for m departures. Where less than one
# departure is expected in that band, the tails are normal-like when there
# are at least 100 departures, one of them beyond 4.5 scales, and the
# kurtosis of the departures without the two largest is at most 3.
# Infinite otherwise.
literal_noise <- function(x) {
  n <- length(x)
  if (n < 5) return(c(level = Inf, variance = 0))
  departure <- vapply(3:(n - 2), function(i) {
    x[i] - median(x[c(i - 2, i - 1, i + 1, i + 2)])
  }, 0)
  spread <- mad(departure)
  if (spread == 0) return(c(level = Inf, variance = 0))
  size <- abs(departure) / spread
  m <- length(size)
  expected <- m * (pnorm(4.5) - pnorm(3)) * 2
  normal <- if (expected < 1) {
    rest <- sort(size, decreasing = TRUE)[-(1:2)]
    m >= 100 && any(size > 4.5) && mean(rest^4) / mean(rest^2)^2 <= 3
  } else {
    sum(size > 3 & size <= 4.5) <= qpois(0.99, expected) &&
      mean(size[size <= 4.5]^2) <= 1 + 1.5 * sqrt(4.5 / m)
  }
  c(level = if (normal) (4.5 * spread)^2 else Inf,
    variance = spread^2 / 1.3)
}

test_that("the score leaves out the neighbourhood inside each window", {
  context_of <- get("cv_context", asNamespace("vdar"))
  score_of <- get("cv_score", asNamespace("vdar"))
  bounds_of <- get("candidate_bounds", asNamespace("vdar"))
  set.seed(31)
  series <- list(
    jumps = rep(c(0, 6, -3, 9), each = 15) + rnorm(60),
    noise = rnorm(40),
    peaks = replace(rnorm(50), c(1, 10, 11, 30, 50), c(12, -15, 15, 20, -9)),
    short = c(1, 4, 2, 8, 3))
  cases <- expand.grid(series = names(series), h = 0:3,
                       tolerance = c(0.01, 0.1, 1), M = c(2L, 5L),
                       stringsAsFactors = FALSE)
  for (k in seq_len(nrow(cases))) {
    x <- series[[cases$series[k]]]
    bounds <- bounds_of(x, cases$tolerance[k], cases$M[k])
    got <- score_of(context_of(x, as.integer(cases$h[k])), bounds)
    expected <- literal_errors(x, bounds$first, bounds$last, cases$h[k])
    info <- paste(cases[k, ], collapse = " ")
    expect_equal(attr(got, "errors"), expected, tolerance = 1e-12, info = info)
    expect_equal(got[["score"]], mean(expected), tolerance = 1e-12, info = info)
    expect_identical(got[["mean_size"]],
                     mean(bounds$last - bounds$first + 1), info = info)
  }
})

test_that("values kept alone beyond the noise's reach score as signal", {
  # Series long enough for the tails to be told: normal noise with
  # one-value peaks and troughs (features), the same with t(3) noise and
  # noise whose scale rises fivefold (no features), and steps. Low
  # tolerances keep the peaks, and at times a noise value, alone.
  context_of <- get("cv_context", asNamespace("vdar"))
  score_of <- get("cv_score", asNamespace("vdar"))
  bounds_of <- get("candidate_bounds", asNamespace("vdar"))
  noise_of <- get("cv_noise", asNamespace("vdar"))
  set.seed(47)
  n <- 600
  i <- seq_len(n)
  peaks <- 10 * ((i %% 100 == 50) - (i %% 100 == 75))
  series <- list(
    peaks = peaks + rnorm(n),
    heavy = peaks + rt(n, 3) / sqrt(3),
    uneven = peaks + rnorm(n) * seq(0.5, 2.5, length.out = n),
    steps = rep(c(0, 4, -2), each = 200) + rnorm(n),
    short = c(10, rnorm(200)))
  expected_features <- c(peaks = TRUE, heavy = FALSE, uneven = FALSE,
                         steps = TRUE, short = FALSE)
  # Each test of the tails alone: a normal sample (its quantiles shuffled)
  # with 28 departures of 3.4 sd fills the band beyond a normal's count
  # while its mean square stays normal; the quantiles of t(4) cut at 3
  # times their MAD leave the band no fuller than a normal's but have too
  # large a mean square.
  set.seed(3)
  normal <- sample(qnorm(ppoints(5000)))
  at <- round(seq(25, 4975, length.out = 28))
  shoulders <- qt(ppoints(20000), 4)
  shoulders <- sample(shoulders[abs(shoulders) < 3 * mad(shoulders)], 5000)
  # Short series, where no departure is expected in the band: the
  # quantiles of a normal with one peak of 10 have normal-like tails;
  # without the peak nothing lies beyond 4.5
  # scales, so nothing counts; the quantiles of t(3) with the same peak
  # have heavy tails; 60 values are too few to tell.
  short_normal <- sample(qnorm(ppoints(200)))
  short_heavy <- sample(qt(ppoints(200), 3) / sqrt(3))
  tiny <- sample(qnorm(ppoints(60)))
  tails <- list(
    normal = normal,
    band = replace(normal, at, normal[at] + 3.4 * sign(normal[at])),
    square = shoulders,
    short_peak = replace(short_normal, 100, 10),
    short_quiet = short_normal,
    short_heavy = replace(short_heavy, 100, 10),
    tiny = replace(tiny, 30, 10))
  normal_tails <- c("normal", "short_peak")
  for (name in names(tails)) {
    noise <- literal_noise(tails[[name]])
    got <- noise_of(tails[[name]])
    expect_equal(got[[1]], noise[["level"]], tolerance = 1e-12, info = name)
    expect_identical(is.finite(got[[1]]), name %in% normal_tails,
                     info = name)
  }
  for (name in names(series)) {
    x <- series[[name]]
    noise <- literal_noise(x)
    got <- noise_of(x)
    expect_equal(got[[1]], noise[["level"]], tolerance = 1e-12, info = name)
    expect_equal(got[[2]], noise[["variance"]], tolerance = 1e-12,
                 info = name)
    expect_identical(is.finite(got[[1]]), expected_features[[name]],
                     info = name)
  }
  cases <- expand.grid(series = names(series), h = 0:1,
                       factor = c(0.05, 0.25, 1), M = c(4L, 16L),
                       stringsAsFactors = FALSE)
  for (k in seq_len(nrow(cases))) {
    x <- series[[cases$series[k]]]
    M <- cases$M[k]
    bounds <- bounds_of(x, cases$factor[k] * adaptive_tolerance(n, M), M)
    got <- score_of(context_of(x, as.integer(cases$h[k])), bounds)
    expected <- literal_errors(x, bounds$first, bounds$last, cases$h[k])
    info <- paste(cases[k, ], collapse = " ")
    expect_equal(attr(got, "errors"), expected, tolerance = 1e-12,
                 info = info)
    expect_equal(got[["score"]], mean(expected), tolerance = 1e-12,
                 info = info)
  }
  # The peaks of the first series, kept alone by a low tolerance, are
  # features, each scored exactly twice the noise variance.
  x <- series$peaks
  bounds <- bounds_of(x, 0.05 * adaptive_tolerance(n, 16L), 16L)
  alone <- which(bounds$first == bounds$last)
  expect_true(all(which(peaks != 0) %in% alone))
  got <- score_of(context_of(x, 0L), bounds)
  expect_identical(sort(attr(got, "features")), which(peaks != 0))
  expect_identical(attr(got, "errors")[peaks != 0],
                   rep(2 * noise_of(x)[[2]], sum(peaks != 0)))
})

# tolerance = "cv" and max_half_width = "cv": the values returned are those
# of the ordinary call with the numbers chosen, the choice follows the
# data, and the checks and warnings are those of explicit values.

without_choice <- function(x) {
  attr(x, "tolerance") <- NULL
  attr(x, "max_half_width") <- NULL
  x
}

cv_series <- function(kind, n) {
  i <- seq_len(n)
  switch(kind,
         smooth = 2 * sin(2 * pi * i / 400) + rnorm(n),
         jump = 10 * (i > n / 2) + rnorm(n),
         noise = rnorm(n),
         walk = cumsum(rnorm(n)),
         short = as.double(c(1, 5, 2, 8, 3)[seq_len(min(n, 5))]))
}

test_that("\"cv\" returns vdpg() at the chosen numbers, bit for bit, per column", {
  set.seed(21)
  cases <- expand.grid(tolerance = c("cv", "default", "0.05"),
                       max_half_width = c("cv", "7"),
                       stringsAsFactors = FALSE)
  cases <- cases[cases$tolerance == "cv" | cases$max_half_width == "cv", ]
  kinds <- c("smooth", "jump", "noise", "walk")
  m <- sapply(kinds, cv_series, n = 500)
  for (k in seq_len(nrow(cases))) {
    tolerance <- switch(cases$tolerance[k], cv = "cv", default = NULL,
                        as.numeric(cases$tolerance[k]))
    width <- if (cases$max_half_width[k] == "cv") "cv" else 7
    info <- paste(cases$tolerance[k], cases$max_half_width[k])
    smoothed <- vdpg(m, tolerance, width)
    windows <- vdpg_windows(m, tolerance, width)
    chosen_tolerance <- attr(smoothed, "tolerance")
    chosen_width <- attr(smoothed, "max_half_width")
    expect_identical(attr(windows, "tolerance"), chosen_tolerance, info = info)
    expect_identical(attr(windows, "max_half_width"), chosen_width, info = info)
    expect_length(chosen_width, ncol(m))
    expect_identical(dimnames(without_choice(smoothed)), dimnames(m))
    for (j in seq_len(ncol(m))) {
      expect_bits(as.vector(smoothed[, j]),
                  vdpg(m[, j], chosen_tolerance[j], chosen_width[j]),
                  info = paste(info, kinds[j]))
      expect_identical(unname(windows[, , j]),
                       unname(vdpg_windows(m[, j], chosen_tolerance[j],
                                           chosen_width[j])), info = info)
      # A given number is kept; the default tolerance is that of the width.
      if (is.numeric(width)) expect_identical(chosen_width[j], 7L)
      if (is.numeric(tolerance)) expect_identical(chosen_tolerance[j], 0.05)
      if (is.null(tolerance)) {
        expect_identical(chosen_tolerance[j],
                         adaptive_tolerance(500, chosen_width[j]))
      }
    }
  }
  # A single series keeps its class and attributes as the ordinary call does.
  smoothed <- vdpg(Nile, "cv", "cv")
  expect_identical(without_choice(smoothed),
                   vdpg(Nile, attr(smoothed, "tolerance"),
                        attr(smoothed, "max_half_width")))
  windows <- vdpg_windows(Nile, "cv", "cv")
  expect_identical(without_choice(windows),
                   vdpg_windows(Nile, attr(smoothed, "tolerance"),
                                attr(smoothed, "max_half_width")))
  # With na.rm, the values present are chosen for and smoothed.
  x <- cv_series("jump", 300)
  x[c(3, 150, 151)] <- NA
  smoothed <- expect_silent(vdpg(x, "cv", "cv", na.rm = TRUE))
  expect_bits(without_choice(smoothed),
              vdpg(x, attr(smoothed, "tolerance"),
                   attr(smoothed, "max_half_width"), na.rm = TRUE))
  expect_identical(attr(smoothed, "tolerance"),
                   attr(vdpg(x[!is.na(x)], "cv", "cv"), "tolerance"))
})

test_that("\"cv\" chooses wide windows on a smooth signal, narrow ones across a jump", {
  set.seed(22)
  n <- 2000
  truth <- 2 * sin(2 * pi * seq_len(n) / 1000)
  x <- truth + rnorm(n)
  smoothed <- vdpg(x, "cv", "cv")
  # Far wider than the default's 19 values, and closer to the truth.
  expect_gt(attr(smoothed, "max_half_width"), 20)
  expect_lt(mean((smoothed - truth)^2), 0.5 * mean((vdpg(x) - truth)^2))

  errors <- matrix(0, 2, 5, dimnames = list(c("cv", "default"), NULL))
  for (seed in 1:5) {
    set.seed(seed)
    truth <- 15 * (seq_len(n) > n / 2)
    x <- truth + rnorm(n)
    windows <- vdpg_windows(x, "cv", "cv")
    # The windows of the ten values on each side of the jump stay on their
    # side, while the quiet stretches get windows wider than the default.
    near <- (n / 2 - 9):(n / 2 + 10)
    straddle <- windows[near, "first"] <= n / 2 & windows[near, "last"] > n / 2
    expect_identical(sum(straddle), 0L, label = paste("seed", seed))
    quiet <- windows[c(400:600, 1400:1600), ]
    expect_gt(median(quiet[, "last"] - quiet[, "first"] + 1), 19)
    # A jump of 10: some windows next to it may straddle, yet the whole
    # series is closer to the truth than with the default.
    truth <- 10 * (seq_len(n) > n / 2)
    x <- truth + rnorm(n)
    errors[, seed] <- c(mean((vdpg(x, "cv", "cv") - truth)^2),
                        mean((vdpg(x) - truth)^2))
  }
  expect_true(all(errors["cv", ] < errors["default", ]))
})

test_that("correlated noise makes the score leave a neighbourhood out", {
  neighbourhood <- get("cv_neighbourhood", asNamespace("vdar"))
  set.seed(23)
  for (seed in 1:5) {
    white <- rnorm(2000)
    red <- as.vector(stats::filter(rnorm(2000), 0.5, method = "recursive"))
    expect_identical(neighbourhood(white), 0L)
    expect_gte(neighbourhood(red), 2L)
  }
  # Enough neighbours left out that the correlation left beyond them is at
  # most 0.05 (0.3^3, 0.5^5, 0.6^6 = 0.047), at most 4: on 200 values of
  # AR(1) noise of 0.5 three left the score following the noise now and
  # then. Long series, so that the estimate of phi is close.
  cases <- data.frame(phi = c(0.3, 0.5, 0.6, 0.7, 0.9),
                      expected = c(2L, 4L, 4L, 4L, 4L))
  for (k in seq_len(nrow(cases))) {
    red <- as.vector(stats::filter(rnorm(2e5), cases$phi[k],
                                   method = "recursive"))
    expect_identical(neighbourhood(red), cases$expected[k],
                     info = paste("phi", cases$phi[k]))
  }
  # Short series leave out more, as their choice follows what correlation
  # is left more readily: a correlation of at most 0.02 left, at most 6
  # neighbours, below 500 values. Series whose differences alternate
  # between 1 and b have a lag-one autocorrelation of 2 b / (1 + b^2), so
  # b = (1 - sqrt(1 - r^2)) / r gives phi = 1 + 2 r as wanted (less an
  # edge effect of 1 / n).
  alternating <- function(phi, n) {
    r <- (phi - 1) / 2
    b <- (1 - sqrt(1 - r^2)) / r
    cumsum(c(0, rep(c(1, b), length.out = n - 1)))
  }
  cases <- data.frame(phi = c(0.3, 0.5, 0.6, 0.3, 0.5, 0.6, 0.5, 0.5),
                      n = c(200, 200, 200, 2000, 2000, 2000, 499, 500),
                      expected = c(3L, 5L, 6L, 2L, 4L, 4L, 5L, 4L))
  for (k in seq_len(nrow(cases))) {
    x <- alternating(cases$phi[k], cases$n[k])
    expect_identical(neighbourhood(x), cases$expected[k],
                     info = paste("phi", cases$phi[k], "n", cases$n[k]))
  }
  # Steps in AR(1) noise: leaving one value out would follow the noise and
  # choose windows of a few values; the neighbourhood keeps them wide.
  n <- 2000
  truth <- rep(c(0, 3, -1, 4), each = n / 4)
  errors <- sapply(1:4, function(seed) {
    set.seed(seed)
    x <- truth + as.vector(stats::filter(rnorm(n, sd = sqrt(0.75)), 0.5,
                                         method = "recursive"))
    c(cv = mean((vdpg(x, "cv", "cv") - truth)^2),
      default = mean((vdpg(x) - truth)^2))
  })
  expect_lt(mean(errors["cv", ]), mean(errors["default", ]))
})

test_that("a series oscillating within the neighbourhood's reach keeps its cycle", {
  limit <- get("cv_oscillation_limit", asNamespace("vdar"))
  # Noiseless cycles of `period` values, on a steep line or a parabola or
  # on nothing: the first
  # lag at which the autocorrelation falls below -1/4 is just past a
  # quarter of the period, and the neighbourhood of 6 is lowered to half
  # that lag less one; a period whose quarter lies beyond 2 (6 + 1) lags
  # leaves it as it is.
  cases <- data.frame(period = c(12, 12, 12, 20, 40, 60),
                      slope = c(0, 1, 0, 0, 0, 0),
                      curve = c(0, 0, 0.002, 0, 0, 0),
                      expected = c(1L, 1L, 1L, 2L, 5L, 6L))
  for (k in seq_len(nrow(cases))) {
    i <- seq_len(240)
    x <- sin(2 * pi * i / cases$period[k]) + cases$slope[k] * i +
      cases$curve[k] * (i - 100)^2
    expect_identical(limit(x, 6L), cases$expected[k],
                     label = paste(names(cases), cases[k, ], collapse = " "))
  }
  # A season of amplitude 3 in N(0, 1) noise, with and without a trend:
  # leaving half a cycle out on each side averaged the season away (an MSE
  # of about 3.5); the lowered neighbourhood keeps it.
  for (n in c(240, 2000)) for (slope in c(0, 0.05)) {
    set.seed(n + 100 * slope)
    i <- seq_len(n)
    truth <- 3 * sin(2 * pi * i / 12) + slope * i
    x <- truth + rnorm(n)
    smoothed <- vdpg(x, "cv", "cv")
    info <- paste("n", n, "slope", slope)
    expect_lt(mean((smoothed - truth)^2), 0.8, label = info)
    expect_gt(cor(smoothed - slope * i, truth - slope * i), 0.9, label = info)
  }
  # Correlated noise, with steps or not, keeps its neighbourhood.
  for (seed in 1:10) for (n in c(200, 2000)) {
    set.seed(seed)
    i <- seq_len(n)
    x <- 4 * ((i %/% 100) %% 2) * (seed %% 2) +
      as.vector(stats::filter(rnorm(n, sd = 0.6), 0.8, method = "recursive"))
    h <- vdar:::cv_neighbourhood(x)
    expect_gt(h, 0L)
    expect_identical(limit(x, h), h, label = paste("seed", seed, "n", n))
  }
  # The level is at least 4 / sqrt(n): on 100 values of AR(1) noise of 0.8
  # the autocorrelation's estimate at the far lags falls below -1/4 in
  # about one series in six, below -0.4 in about one in sixty. And at least
  # 1/4: a weak cycle in correlated noise of 1e5 values (amplitude 0.3,
  # period 16, AR(1) 0.5) pulls the autocorrelation at lag 8 to about
  # -0.04, far beyond 4 / sqrt(n), but the noise's correlation still rules.
  lowered <- vapply(1:40, function(seed) {
    set.seed(seed)
    x <- as.vector(stats::filter(rnorm(200, sd = 0.6), 0.8,
                                 method = "recursive"))[101:200]
    h <- vdar:::cv_neighbourhood(x)
    h > 0L && limit(x, h) < h
  }, TRUE)
  expect_lte(sum(lowered), 3)
  set.seed(5)
  n <- 1e5
  x <- 0.3 * sin(2 * pi * seq_len(n) / 16) +
    as.vector(stats::filter(rnorm(n, sd = sqrt(0.75)), 0.5,
                            method = "recursive"))
  h <- vdar:::cv_neighbourhood(x)
  expect_identical(h, 4L)
  expect_identical(limit(x, h), h)
})

test_that("\"cv\" checks its arguments and warns as explicit values do", {
  x <- c(3, 1, 4, 1, 5, 9, 2, 6)
  same_condition <- function(cv_call, explicit_call, type = "error") {
    catch <- function(expr) tryCatch(expr, error = identity, warning = identity)
    got <- catch(cv_call)
    expected <- catch(explicit_call)
    expect_s3_class(got, type)
    expect_identical(conditionMessage(got), conditionMessage(expected))
    expect_identical(conditionCall(got)[[1]], conditionCall(expected)[[1]])
  }
  for (f in list(vdpg, vdpg_windows)) {
    same_condition(f("a", "cv"), f("a"))
    same_condition(f("a", "CV"), f("a"))
    same_condition(f(x, -1, "cv"), f(x, -1))
    same_condition(f(x, "cv", 0), f(x, 0.1, 0))
    same_condition(f(x, "cv", 2.5), f(x, 0.1, 2.5))
    same_condition(f(x, "cv", na.rm = NA), f(x, na.rm = NA))
    same_condition(f(c(1, NA, 3, 4, 2), "cv", "cv", na.rm = FALSE),
                   f(c(1, NA, 3, 4, 2), na.rm = FALSE), "warning")
    same_condition(f(c(1, Inf, 3, 4, 2), "cv"), f(c(1, Inf, 3, 4, 2)),
                   "warning")
  }
  # The condition names the user's call.
  err <- tryCatch(vdpg(x, "CV"), error = identity)
  expect_match(conditionMessage(err), "'tolerance' must be .*\"cv\"")
  expect_identical(conditionCall(err), quote(vdpg(x, "CV")))
  expect_error(vdpg(x, c("cv", "cv")), "'tolerance'")
  expect_error(vdpg(x, max_half_width = "auto"), "'max_half_width' must .*\"cv\"")
  expect_error(vdpg_windows(x, max_half_width = NA_character_), "'max_half_width'")
  # A missing value: the series comes back as the explicit call returns it.
  y <- c(1, NA, 3, 4, 2)
  expect_identical(without_choice(suppressWarnings(vdpg(y, "cv", "cv",
                                                       na.rm = FALSE))),
                   suppressWarnings(vdpg(y, na.rm = FALSE)))
  # A matrix warns once for all its columns.
  m <- cbind(c(1, NA, 3, 4), c(2, NA, 1, 0))
  warnings <- character(0)
  withCallingHandlers(vdpg(m, "cv", na.rm = FALSE), warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_length(warnings, 1L)
  expect_match(warnings, "missing values")
})

test_that("\"cv\" handles short and empty series and constant ones", {
  expect_identical(without_choice(vdpg(numeric(0), "cv", "cv")), numeric(0))
  expect_identical(without_choice(vdpg(matrix(0, 0, 3), "cv")),
                   vdpg(matrix(0, 0, 3)))
  for (n in 1:12) {
    x <- as.double(seq_len(n))
    smoothed <- vdpg(x, "cv", "cv")
    expect_bits(without_choice(smoothed),
                vdpg(x, attr(smoothed, "tolerance"),
                     attr(smoothed, "max_half_width")))
  }
  # A given width beyond the series' length is returned as given.
  expect_identical(attr(vdpg(1:5, "cv", 10), "max_half_width"), 10L)
  expect_identical(without_choice(vdpg(1:5, "cv", 10)),
                   vdpg(1:5, attr(vdpg(1:5, "cv", 10), "tolerance"), 10))
  # A straight line is not flattened into its mean, as vdpg(1:5) is.
  expect_false(all(vdpg(1:5, "cv", "cv") == 3))
  constant <- rep(2, 50)
  expect_identical(without_choice(vdpg(constant, "cv", "cv")), constant)
})

test_that("the moving average's windows used in the score are the smoother's", {
  # The search scores a tolerance of 1 without computing its windows: with
  # a finite energy every window passes, no half-width stands above its
  # neighbours' and none grows, so the windows are the plain ones.
  ma_windows <- get("moving_average_windows", asNamespace("vdar"))
  windows_of <- get("series_windows", asNamespace("vdar"))
  set.seed(24)
  for (n in c(1, 2, 3, 7, 50)) {
    for (M in c(1, 2, 3, 5, n, n + 2)) {
      for (x in list(rnorm(n), rep(1, n), cumsum(rnorm(n)))) {
        M <- as.integer(M)
        expected <- windows_of(x, 1, M)
        got <- ma_windows(n, M)
        storage.mode(got) <- "integer"
        expect_identical(got, expected, info = sprintf("n = %d, M = %d", n, M))
      }
    }
  }
})

test_that("a value left alone by its window is scored as its neighbours predict it", {
  # Heavy-tailed noise (no departure counts as a feature there): the
  # windows around an outlier fail and keep it. Were a kept value scored
  # as predicted exactly, the candidates keeping the most outliers would
  # win; scored from its neighbours, the choice widens the windows and
  # dilutes the outliers instead.
  n <- 2000
  truth <- 2 * sin(2 * pi * seq_len(n) / 500)
  errors <- sapply(1:3, function(seed) {
    set.seed(seed)
    x <- truth + rt(n, 3) / sqrt(3)
    c(cv = mean((vdpg(x, "cv", "cv") - truth)^2),
      default = mean((vdpg(x) - truth)^2))
  })
  expect_lt(mean(errors["cv", ]), 0.6 * mean(errors["default", ]))
})

test_that("on short smooth series the choice does not fall to a few values", {
  # The scores of narrow adaptive windows are biased down and noisy on
  # short series; the smoothest candidate within a standard error of the
  # best keeps the choice off windows of a few values.
  n <- 200
  truth <- 2 * sin(2 * pi * seq_len(n) / 500)
  runs <- sapply(1:40, function(seed) {
    set.seed(seed)
    x <- truth + rnorm(n)
    smoothed <- vdpg(x, "cv", "cv")
    c(M = attr(smoothed, "max_half_width"),
      cv = mean((smoothed - truth)^2), default = mean((vdpg(x) - truth)^2))
  })
  expect_gt(min(runs["M", ]), 4)
  expect_lt(mean(runs["cv", ]), 0.75 * mean(runs["default", ]))
})

test_that("gross outliers in heavy-tailed noise are diluted, not kept", {
  # In t(3) noise the departures of a few noise sd are many more than a
  # normal's, so no departure counts as a feature: the windows around an
  # outlier of 60 sd fail, and a kept value's error counts twice in the
  # score; keeping it is then scored as costly as it is, and the choice
  # takes windows that pass over it.
  n <- 2000
  truth <- 2 * sin(2 * pi * seq_len(n) / 500)
  for (seed in 1:6) {
    set.seed(seed)
    x <- truth + rt(n, 3) / sqrt(3)
    at <- sample(n, 4)
    x[at] <- x[at] + 60 * sample(c(-1, 1), 4, TRUE)
    largest <- max(abs(vdpg(x, "cv", "cv") - truth))
    expect_lt(largest, 5, label = paste("seed", seed))
  }
})

test_that("one-value peaks in normal noise are kept", {
  # A value alone in its window whose departure no normal noise explains
  # is scored as kept signal (twice the noise variance), so the choice
  # takes a tolerance that keeps it: most peaks come back within 3 noise
  # sd of their height, where a moving average smears them to a fraction.
  # Peaks of `height` and troughs of -height every 250 values.
  cases <- expand.grid(n = c(1000, 2000, 10000), height = c(8, 20),
                       seed = 1:3)
  for (k in seq_len(nrow(cases))) {
    n <- cases$n[k]
    set.seed(cases$seed[k])
    i <- seq_len(n)
    peaks <- which(i %% 250 == 125 | i %% 250 == 0)
    truth <- cases$height[k] * ((i %% 250 == 125) - (i %% 250 == 0))
    x <- truth + rnorm(n)
    smoothed <- vdpg(x, "cv", "cv")
    info <- paste(names(cases), cases[k, ], collapse = " ")
    kept <- abs(smoothed[peaks] - truth[peaks]) < 3
    expect_gt(mean(kept), 0.75, label = info)
    expect_lt(mean((smoothed - truth)^2), 0.5 * mean((vdpg(x) - truth)^2),
              label = info)
  }
})

test_that("a short series keeps a peak of 6 to 7 noise sd alone", {
  # Series of 200 values in N(0, 1) noise with a peak of 8 at 125 whose
  # departure from its neighbours is 5 to 6 noise scales: a quarter of the
  # default tolerance at every width tried lets it into its neighbours'
  # windows, and only the keeping tolerance leaves it alone.
  for (seed in c(1, 17, 26, 27)) {
    set.seed(1000 * seed + 8)
    truth <- 8 * (seq_len(200) == 125)
    x <- truth + rnorm(200)
    windows <- vdpg_windows(x, "cv", "cv")
    expect_identical(unname(windows[125, ]), c(125L, 125L),
                     label = paste("seed", seed))
    smoothed <- vdpg(x, attr(windows, "tolerance"),
                     attr(windows, "max_half_width"))
    expect_lt(mean((smoothed - truth)^2), 0.5 * mean((vdpg(x) - truth)^2),
              label = paste("seed", seed))
  }
})

test_that("the keeping tolerance keeps every feature alone, and no larger one does", {
  # Features of either sign, at the ends of the interior too, counted by a
  # level of 9 (a squared departure from the neighbours' mean beyond 9).
  # Alone: its own window is the value alone, and no other window holds it.
  alone <- function(x, tolerance, p) {
    windows <- vdpg_windows(x, tolerance, 6)
    vapply(p, function(q) {
      windows[q, 1L] == q && windows[q, 2L] == q &&
        sum(windows[, 1L] <= q & windows[, 2L] >= q) == 1L
    }, TRUE)
  }
  features_of <- function(x) {
    i <- 2:(length(x) - 1L)
    i[(x[i] - (x[i - 1L] + x[i + 1L]) / 2)^2 > 9]
  }
  keeping <- function(x) {
    vdar:::cv_keeping_tolerance(x, list(centred = x - mean(x),
                                        feature_level = 9))
  }
  set.seed(3)
  for (k in 1:40) {
    x <- rnorm(50)
    end <- if (k %% 2) 2L else 49L
    spikes <- if (k %% 4 < 2) end else c(sample(3:48, 3), end)
    x[spikes] <- x[spikes] +
      sample(c(-1, 1), length(spikes), TRUE) * runif(length(spikes), 5, 9)
    p <- features_of(x)
    expect_true(all(alone(x, keeping(x), p)), label = paste("case", k))
  }
  expect_identical(keeping(rnorm(50)), NA)
  # One feature at 5 whose smallest window is the left one, or (reversed)
  # the right one: just above the largest tolerance that keeps it, it
  # joins that neighbour's window. (The window centred on a feature is the
  # smallest only where the values beyond its neighbours step further
  # than the feature departs; a peak there is trimmed to itself anyway.)
  left <- c(0, 0.1, 0, 0.2, 5, 0.3, 1.5, 1.4, 1.5)
  for (x in list(left, rev(left))) {
    expect_identical(features_of(x), 5L)
    t <- keeping(x)
    expect_true(alone(x, t, 5L))
    expect_false(alone(x, t / vdar:::cv_keeping_margin * 1.01, 5L))
  }
})

# A record of tried candidates as cv_choose() keeps it: one row per
# candidate, and errors of mean `score` whose noise (sd 5 per value) makes
# every candidate's score indistinguishable from the lowest's.
tried_fixture <- function(widths, factors, scores, sizes, n) {
  tried <- new.env()
  tried$rows <- list()
  tried$errors <- list()
  tried$features <- list()
  set.seed(7)
  for (k in seq_along(widths)) {
    key <- paste(widths[k], factors[k])
    tried$rows[[key]] <- c(max_half_width = widths[k], factor = factors[k],
                           tolerance = 0.5, score = scores[k],
                           mean_size = sizes[k])
    noise <- rnorm(n, sd = 5)
    tried$errors[[key]] <- scores[k] + noise - mean(noise)
    tried$features[[key]] <- integer(0)
  }
  tried
}

test_that("a short series' lowest score is averaged with its neighbours' in width", {
  # Widths given out of order; each factor's curve is averaged apart, and
  # the narrowest and widest of a factor keep their own score.
  table <- data.frame(max_half_width = c(8L, 2L, 4L, 16L, 2L, 4L),
                      factor = c(1, 1, 1, 1, Inf, Inf),
                      score = c(6, 3, 0, 9, 20, 40))
  expect_identical(vdar:::cv_neighbour_scores(table),
                   c((0 + 6 + 9) / 3, 3, (3 + 0 + 6) / 3, 9, 20, 40))
})

test_that("a short series takes the size midway between the smoothest and the lowest", {
  # Scores within noise of each other: all five candidates pass the
  # standard-error test. The lowest (after averaging with neighbours) is
  # width 4 of mean size 4, the smoothest width 32 of mean size 36; their
  # geometric mean 12 is nearest, on a log scale, to the size 15 of width
  # 16. A long series and the search's intermediate choices keep the
  # smoothest. A lone dip at width 4 among higher scores is no lowest once
  # averaged: the lowest is then width 32 (an end, its own score), the
  # smoothest too. Where width 32 scores below width 16, width 16 is passed
  # over (a smoother candidate predicts better) for the next nearest, 8.
  scores <- list(smooth = c(1.03, 1.00, 1.01, 1.04, 1.06),
                 dip = c(1.06, 1.00, 1.06, 1.01, 1.02),
                 beaten = c(1.03, 1.00, 1.01, 1.05, 1.04))
  cases <- data.frame(scores = c("smooth", "smooth", "smooth", "dip",
                                 "beaten"),
                      n = c(200, 200, 600, 200, 200),
                      final = c(TRUE, FALSE, TRUE, TRUE, TRUE),
                      chosen = c(16L, 32L, 32L, 32L, 8L))
  for (k in seq_len(nrow(cases))) {
    tried <- tried_fixture(widths = c(2, 4, 8, 16, 32), factors = rep(1, 5),
                           scores = scores[[cases$scores[k]]],
                           sizes = c(2, 4, 7, 15, 36), n = cases$n[k])
    best <- vdar:::cv_best(tried, final = cases$final[k])
    expect_identical(best$max_half_width, cases$chosen[k],
                     label = paste(names(cases), cases[k, ], collapse = " "))
  }
})

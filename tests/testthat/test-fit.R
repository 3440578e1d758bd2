# vdpg_fit() and its methods.

fit_cases <- function() {
  set.seed(31)
  list(vector = 2 * sin(seq_len(400) / 40) + rnorm(400),
       ts = Nile,
       column = EuStockMarkets[, "DAX"],
       matrix_column = volcano[, 30, drop = FALSE])
}

# Every container of one series that a fit takes, with a gap.
container_cases <- function() {
  set.seed(32)
  values <- cumsum(rnorm(60))
  values[c(10, 11, 40)] <- NA
  dates <- as.Date("2021-03-01") + seq_along(values) - 1
  cases <- list(plain = values, ts = ts(values, start = 2000, frequency = 12),
                matrix_column = matrix(values, dimnames = list(NULL, "v")))
  if (requireNamespace("zoo", quietly = TRUE)) {
    cases$zoo <- zoo::zoo(values, dates)
  }
  if (requireNamespace("xts", quietly = TRUE)) {
    cases$xts <- xts::xts(values, dates)
  }
  cases
}

# What a call gives: its value, its warnings and its error message.
outcome_of <- function(expr) {
  warnings <- character(0)
  messages <- character(0)
  value <- withCallingHandlers(
    tryCatch(expr, error = function(e) structure(conditionMessage(e),
                                                 class = "failed")),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    },
    message = function(m) {
      messages <<- c(messages, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  list(value = value, warnings = warnings, messages = messages,
       error = if (inherits(value, "failed")) unclass(value))
}

# The number of values present in each window of x's fit with the
# default numbers, from vdpg_windows() and the positions present.
fit_sizes_expected <- function(x) {
  values <- as.vector(x)
  windows <- matrix(as.vector(vdpg_windows(x)), ncol = 2)
  vapply(seq_along(values), function(i) {
    if (is.na(values[i])) return(NA_integer_)
    sum(!is.na(values[windows[i, 1]:windows[i, 2]]))
  }, 1L)
}

# What print() writes, on one line.
printed <- function(x) gsub("\\s+", " ", paste(capture.output(x), collapse = " "))

test_that("the fit holds vdpg()'s values and windows at the numbers chosen", {
  for (name in names(fit_cases())) {
    x <- fit_cases()[[name]]
    fit <- vdpg_fit(x)
    expect_s3_class(fit, "vdpg_fit")
    chosen <- vdpg(x, "cv", "cv")
    expect_identical(fit$tolerance, attr(chosen, "tolerance"), info = name)
    expect_identical(fit$max_half_width, attr(chosen, "max_half_width"),
                     info = name)
    expect_identical(coef(fit), c(tolerance = fit$tolerance,
                                  max_half_width = fit$max_half_width))
    expect_identical(fitted(fit), vdpg(x, fit$tolerance, fit$max_half_width),
                     info = name)
    windows <- vdpg_windows(x, fit$tolerance, fit$max_half_width)
    expect_identical(fit$windows, matrix(as.vector(windows), ncol = 2,
                                         dimnames = list(NULL, c("first", "last"))))
    # Residuals are data minus smooth, in the smooth's shape.
    expect_equal(as.vector(residuals(fit)), as.vector(x) - as.vector(fitted(fit)))
    expect_identical(attributes(residuals(fit)), attributes(fitted(fit)))
    # Exactly one candidate is the choice, with the numbers used.
    candidates <- fit$search$candidates
    expect_identical(sum(candidates$chosen), 1L, info = name)
    row <- candidates[candidates$chosen, ]
    expect_identical(row$max_half_width, min(fit$max_half_width, nobs(fit) + 2L))
    expect_identical(row$tolerance, fit$tolerance)
  }
  expect_s3_class(fitted(vdpg_fit(Nile)), "ts")
})

test_that("given numbers are used as they are, and what was searched is said", {
  fit <- vdpg_fit(Nile, tolerance = NULL, max_half_width = 10)
  expect_identical(fitted(fit), vdpg(Nile))
  expect_null(fit$search$candidates)
  expect_identical(fit$tolerance, adaptive_tolerance(100, 10))
  expect_match(capture.output(fit), "nothing searched", all = FALSE)
  # Only the width searched: the tolerance is the default of each width.
  fit <- vdpg_fit(Nile, tolerance = NULL)
  expect_identical(fit$tolerance, adaptive_tolerance(100, fit$max_half_width))
  candidates <- fit$search$candidates
  expect_true(all(candidates$tolerance ==
                    sapply(candidates$max_half_width, adaptive_tolerance, n = 100)))
  expect_match(printed(fit),
               "not searched: tolerance the default of each width")
  fit <- vdpg_fit(Nile, tolerance = 0.2)
  expect_identical(fit$tolerance, 0.2)
  expect_true(all(fit$search$candidates$tolerance == 0.2))
  # A width far beyond the series: the choice's score is the capped one's.
  set.seed(33)
  s <- summary(vdpg_fit(rnorm(50), "cv", 1000))
  expect_false(is.na(s$cv_score))
})

test_that("print() says in words what was chosen, counting values", {
  ma <- vdpg_fit(Nile, 1, 16)
  expect_match(printed(ma),
               "a moving average of 31 values .*every window passes")
  # Counting values, not positions: 116 of the 153 days have ozone.
  ozone <- vdpg_fit(airquality$Ozone, NULL, 10)
  words <- printed(ozone)
  expect_match(words, "116 values, 153 positions")
  sizes <- as.data.frame(ozone)$size
  expect_lte(max(sizes, na.rm = TRUE), 19L)
  expect_match(words, sprintf("%d to %d values", min(sizes, na.rm = TRUE),
                                max(sizes, na.rm = TRUE)))
  # With missing values the choice is still made, on the values present.
  expect_false(is.null(vdpg_fit(airquality$Ozone)$search$candidates))
  # A choice asked for but not made says so, and why.
  fallback <- suppressWarnings(vdpg_fit(c(1, Inf, 3, 4, 5, 2, 8, 6, 7, 3)))
  expect_match(printed(fallback),
               "asked for but not made \\(missing or infinite values\\)")
  short <- vdpg_fit(c(1, 3, 4, 5, 2, 8, 6))
  expect_match(printed(short), "asked for but not made \\(fewer than 8 values")
})

test_that("predict() is the fit at values, the line between them elsewhere", {
  x <- c(1, 4, NA, NA, 2, 8, 3, NA, 5, 6)
  fit <- vdpg_fit(x, 0.5, 3)
  fitted <- as.vector(fitted(fit))
  present <- which(!is.na(x))
  windows <- vdpg_windows(x, 0.5, 3)
  rank <- cumsum(!is.na(x))
  size <- rank[windows[, 2]] - rank[windows[, 1]] + 1
  s <- sigma(fit)
  p <- predict(fit, se.fit = TRUE)
  expect_identical(p$fit[present], fitted[present])
  expect_identical(p$se.fit[present], s / sqrt(size[present]))
  # Position 3 lies a third of the way from 2 to 5; 8 between 7 and 9.
  line <- function(a, b, at) {
    w <- (b - at) / (b - a)
    shared <- max(0, min(rank[windows[a, 2]], rank[windows[b, 2]]) -
                    max(rank[windows[a, 1]], rank[windows[b, 1]]) + 1)
    c(fit = w * fitted[a] + (1 - w) * fitted[b],
      se = s * sqrt(w^2 / size[a] + (1 - w)^2 / size[b] +
                      2 * w * (1 - w) * shared / (size[a] * size[b])))
  }
  for (case in list(c(2, 5, 3), c(2, 5, 4), c(7, 9, 8), c(2, 5, 2.5),
                    c(9, 10, 9.25))) {
    expected <- line(case[1], case[2], case[3])
    got <- predict(fit, case[3], se.fit = TRUE)
    expect_equal(got$fit, expected[["fit"]], tolerance = 1e-12, info = case[3])
    expect_equal(got$se.fit, expected[["se"]], tolerance = 1e-12, info = case[3])
  }
  expect_equal(p$fit[3:4], c(line(2, 5, 3)[["fit"]], line(2, 5, 4)[["fit"]]))
  # Outside the series' span: NA; a data frame's column x is read.
  expect_identical(predict(fit, c(0, 10.5)), c(NA_real_, NA_real_))
  expect_identical(predict(fit, data.frame(x = 6)), fitted[6])
  # Missing values at the ends take the nearest fitted value.
  ends <- vdpg_fit(c(NA, 3, 1, 4, 1, 5, NA, NA), NULL, 10)
  expect_identical(predict(ends)[c(1, 7, 8)],
                   as.vector(fitted(ends))[c(2, 6, 6)])
  # Intervals are fit -/+ the normal quantile of the level times se.
  ci <- predict(fit, interval = "confidence", level = 0.9)
  expect_identical(colnames(ci), c("fit", "lwr", "upr"))
  expect_equal(ci[, "upr"] - ci[, "fit"], qnorm(0.95) * p$se.fit)
  expect_identical(p$residual.scale, s)
  expect_equal(p$df, nobs(fit) - sum(1 / size[present]))
  expect_equal(df.residual(fit), p$df)
  expect_error(predict(fit, "a"), "'newdata' must hold positions or times")
})

test_that("sigma() estimates the noise's sd of white noise at every length", {
  set.seed(34)
  # Tolerances of 4 to 5 standard errors of the mean of the estimates
  # (whose relative sd is about 1.26 / sqrt(n)), with room for the small
  # upward bias of the median absolute deviation at 50 values (about 2%).
  for (case in list(c(n = 50, reps = 200, tolerance = 0.07),
                    c(n = 500, reps = 100, tolerance = 0.03),
                    c(n = 5000, reps = 20, tolerance = 0.015))) {
    estimates <- replicate(case[["reps"]], {
      sigma(vdpg_fit(rnorm(case[["n"]], sd = 2), NULL, 10))
    })
    expect_lt(abs(mean(estimates) / 2 - 1), case[["tolerance"]])
  }
  # A slow signal and jumps leave it alone; residuals would not.
  x <- 5 * sin(seq_len(2000) / 100) + 10 * (seq_len(2000) > 1000) +
    rnorm(2000)
  expect_lt(abs(sigma(vdpg_fit(x, NULL, 10)) - 1), 0.06)
})

test_that("the standard errors cover the window means at their level, gaps included", {
  set.seed(35)
  # A tolerance of 1 lets every window pass: the windows are those of the
  # moving average whatever the noise, so the coverage over repeated noise
  # is the coverage conditional on the windows. Sampling error of either
  # figure is below 0.01; at a gap of one value the line is the mean of
  # two windows of 19 values sharing 18, and a band that ignored their
  # covariance would cover about 0.84 there.
  gaps <- c(50, 100, 150, 200, 250)
  covered <- replicate(300, {
    x <- rnorm(300, sd = 3)
    x[gaps] <- NA
    p <- predict(vdpg_fit(x, 1, 10), se.fit = TRUE)
    inside <- abs(p$fit) <= qnorm(0.975) * p$se.fit
    c(values = mean(inside[-gaps]), gaps = mean(inside[gaps]))
  })
  expect_lt(abs(mean(covered["values", ]) - 0.95), 0.02)
  expect_lt(abs(mean(covered["gaps", ]) - 0.95), 0.04)
})

test_that("every method works on plain, ts, zoo, xts and matrix column fits", {
  for (name in names(container_cases())) {
    x <- container_cases()[[name]]
    fit <- expect_silent(vdpg_fit(x, NULL, 10))
    plain <- vdpg_fit(as.vector(x), NULL, 10)
    expect_identical(as.vector(fitted(fit)), as.vector(fitted(plain)), info = name)
    # Between values the line's weights come from the times, which round.
    expect_equal(predict(fit), predict(plain), tolerance = 1e-12, info = name)
    expect_identical(predict(fit)[-c(10, 11, 40)],
                     as.vector(fitted(plain))[-c(10, 11, 40)], info = name)
    expect_identical(nobs(fit), 57L)
    expect_identical(sigma(fit), sigma(plain))
    frame <- as.data.frame(fit)
    expect_identical(names(frame), c(if (name %in% c("plain", "matrix_column"))
                                       "position" else "time", "value", "fit",
                                     "residual", "first", "last", "size", "se"))
    expect_identical(nrow(frame), 60L)
    expect_identical(frame$size[c(9, 10, 12)], fit_sizes_expected(x)[c(9, 10, 12)])
    if (name %in% c("zoo", "xts")) {
      expect_s3_class(frame$time, "Date")
      # Times are the index: predicting at a date is predicting there.
      expect_identical(predict(fit, frame$time[5]), frame$fit[5])
    }
    if (name == "ts") {
      expect_identical(frame$time, as.vector(time(x)))
      expect_identical(predict(fit, frame$time[5]), frame$fit[5])
    }
    updated <- update(fit, max_half_width = 4)
    expect_identical(fitted(updated), fitted(vdpg_fit(x, NULL, 4)))
    expect_identical(updated$call$max_half_width, 4)
    other <- update(fit, x = rev(x))
    expect_identical(fitted(other), fitted(vdpg_fit(rev(x), NULL, 10)))
    expect_identical(other$call$x, quote(rev(x)))
    expect_output(print(fit), "vdpg fit of 57 values")
    expect_output(print(summary(fit)), "values averaged per window")
    file <- tempfile(fileext = ".png")
    grDevices::png(file, width = 600, height = 700)
    expect_identical(plot(fit, band = TRUE), fit)
    grDevices::dev.off()
    expect_gt(file.size(file), 1000)
    unlink(file)
  }
})

test_that("the score panel stars the chosen candidate, not the lowest score", {
  fit <- vdpg_fit(Nile)
  curve <- vdar:::fit_score_curve(fit)
  chosen <- fit$search$candidates[fit$search$candidates$chosen, ]
  expect_identical(curve$star[["y"]], chosen$score)
  expect_identical(curve$star[["x"]], chosen$mean_size)
  # On the Nile the choice is not the lowest score.
  expect_gt(chosen$score, min(fit$search$candidates$score))
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  plot(fit)
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
  unlink(file)
})

test_that("long series are thinned for drawing only, keeping every extreme", {
  set.seed(36)
  y <- rnorm(50000)
  y[c(123, 40001)] <- c(100, -100)
  drawn <- vdar:::thinned(y)
  expect_lte(length(drawn), 4000)
  expect_true(all(c(123, 40001) %in% drawn))
  # Within every stretch the highest and lowest are kept.
  ends <- floor(seq(0, 50000, length.out = 2001))
  for (b in c(1, 777, 2000)) {
    stretch <- (ends[b] + 1):ends[b + 1]
    expect_true(stretch[which.max(y[stretch])] %in% drawn)
    expect_true(stretch[which.min(y[stretch])] %in% drawn)
  }
  # Missing values are never drawn, even where a whole stretch is missing.
  gapped <- y
  gapped[c(1:100, 777)] <- NA
  drawn <- vdar:::thinned(gapped)
  expect_false(any(is.na(gapped[drawn])))
  expect_true(all(c(123, 40001) %in% drawn))
  expect_identical(vdar:::thinned(gapped[1:200]), 101:200)
})

test_that("tidy(), glance(), augment(), fortify() and autoplot() where installed", {
  fit <- vdpg_fit(Nile)
  if (requireNamespace("broom", quietly = TRUE)) {
    tidied <- broom::tidy(fit)
    expect_identical(tidied, fit$search$candidates)
    glanced <- broom::glance(fit)
    expect_identical(nrow(glanced), 1L)
    expect_identical(glanced$sigma, sigma(fit))
    expect_identical(glanced$nobs, 100L)
    augmented <- broom::augment(fit)
    expect_identical(augmented$.fitted, as.vector(fitted(fit)))
    expect_identical(augmented$.se.fit, predict(fit, se.fit = TRUE)$se.fit)
    expect_identical(broom::tidy(vdpg_fit(Nile, NULL, 10))$chosen, TRUE)
  } else {
    message("broom is not installed: tidy(), glance() and augment() untested")
  }
  skip_if_not_installed("ggplot2")
  expect_identical(ggplot2::fortify(fit), as.data.frame(fit))
  built <- ggplot2::ggplot_build(ggplot2::autoplot(fit))
  expect_length(built$data, 3L)
  expect_identical(built$data[[3]]$y, as.vector(fitted(fit)))
  # geom_smooth(method = vdpg_smooth): the fit of y in the order of x.
  frame <- data.frame(x = rev(as.vector(time(Nile))), y = rev(as.vector(Nile)))
  smooth <- vdpg_smooth(y ~ x, frame, tolerance = NULL, max_half_width = 10)
  expect_identical(as.vector(fitted(smooth)), as.vector(vdpg(Nile)))
  plot <- ggplot2::ggplot(frame, ggplot2::aes(x, y)) +
    ggplot2::geom_smooth(method = vdpg_smooth, formula = y ~ x, n = 100,
                         method.args = list(tolerance = NULL,
                                            max_half_width = 10))
  layer <- ggplot2::layer_data(plot)
  expect_equal(layer$y, as.vector(vdpg(Nile)), tolerance = 1e-9)
  expect_true(all(layer$ymin < layer$y & layer$y < layer$ymax))
})

test_that("every method on tiny, empty and all-NA fits gives a result or a clear message", {
  cases <- list(none = numeric(0), one = 5, two = c(1, 3), three = c(1, 3, 2),
                all_na = c(NA_real_, NA_real_, NA_real_), one_na = NA_real_,
                one_matrix = matrix(1, 1, 1), one_ts = ts(2, start = 2000))
  if (requireNamespace("xts", quietly = TRUE)) {
    cases$one_xts <- xts::xts(3, as.Date("2020-01-01"))
  }
  methods <- list(
    print = function(f) capture.output(print(f)),
    summary = function(f) capture.output(print(summary(f))),
    plot = function(f) {
      grDevices::pdf(NULL)
      on.exit(grDevices::dev.off())
      plot(f, band = TRUE)
    },
    predict = function(f) predict(f, se.fit = TRUE, interval = "confidence"),
    frame = as.data.frame, coef = coef, nobs = nobs, sigma = sigma,
    df = df.residual, update = function(f) update(f, max_half_width = 2),
    residuals = residuals)
  if (requireNamespace("broom", quietly = TRUE)) {
    methods$tidy <- broom::tidy
    methods$glance <- broom::glance
    methods$augment <- broom::augment
  }
  if (requireNamespace("ggplot2", quietly = TRUE)) {
    methods$autoplot <- function(f) {
      grDevices::pdf(NULL)
      on.exit(grDevices::dev.off())
      print(ggplot2::autoplot(f))
    }
  }
  for (name in names(cases)) {
    for (numbers in list(list("cv", "cv"), list(NULL, 10))) {
      made <- outcome_of(vdpg_fit(cases[[name]], numbers[[1]], numbers[[2]]))
      info <- paste(name, deparse(numbers))
      expect_null(made$error, info = info)
      expect_identical(made$warnings, character(0), info = info)
      for (method in names(methods)) {
        got <- outcome_of(methods[[method]](made$value))
        expect_null(got$error, info = paste(info, method))
        expect_identical(got$warnings, character(0), info = paste(info, method))
        expect_identical(got$messages, character(0), info = paste(info, method))
      }
    }
  }
})

test_that("vdpg_fit() takes one series and checks as vdpg() does", {
  expect_error(vdpg_fit(volcano), "single series")
  expect_error(vdpg_fit(list(1:3)), "single series")
  expect_error(vdpg_fit(data.frame(a = 1:3)), "single series")
  expect_error(vdpg_fit("a"), "'x' must be numeric")
  expect_error(vdpg_fit(Nile, "CV"), "'tolerance' must be .*\"cv\"")
  expect_error(vdpg_fit(Nile, -1), "'tolerance' must be .*\"cv\"")
  x <- c(1, NA, 3, 5, 4, 8)
  fit <- expect_silent(vdpg_fit(x))
  expect_identical(fitted(fit), vdpg(x, fit$tolerance, fit$max_half_width))
  expect_true(is.na(residuals(fit)[2]))
  # Today's rule on request: the gap lets no window pass.
  expect_warning(fit <- vdpg_fit(x, na.rm = FALSE), "missing values")
  expect_identical(fitted(fit), suppressWarnings(vdpg(x, na.rm = FALSE)))
})

# vdpg_fit() and its methods.

fit_cases <- function() {
  set.seed(31)
  list(vector = 2 * sin(seq_len(400) / 40) + rnorm(400),
       ts = Nile,
       column = EuStockMarkets[, "DAX"],
       matrix_column = volcano[, 30, drop = FALSE])
}

test_that("the fit holds vdpg()'s values and windows at the numbers chosen", {
  for (name in names(fit_cases())) {
    x <- fit_cases()[[name]]
    fit <- vdpg_fit(x)
    expect_s3_class(fit, "vdpg_fit")
    chosen <- vdpg(x, "cv", "cv")
    expect_identical(fit$tolerance, attr(chosen, "tolerance"), info = name)
    expect_identical(fit$max_half_width, attr(chosen, "max_half_width"),
                     info = name)
    expect_identical(fitted(fit), vdpg(x, fit$tolerance, fit$max_half_width),
                     info = name)
    windows <- vdpg_windows(x, fit$tolerance, fit$max_half_width)
    if (length(dim(windows)) == 3L) windows <- windows[, , 1L]
    expect_identical(fit$windows, windows, info = name)
    # Residuals are data minus smooth, in the smooth's shape.
    expect_equal(as.vector(residuals(fit)), as.vector(x) - as.vector(fitted(fit)))
    expect_identical(attributes(residuals(fit)), attributes(fitted(fit)))
    # The curve holds the chosen candidate, and no candidate that
    # averages more values scores as well: a smoother fit that predicted
    # no worse would have been chosen.
    chosen_row <- which(fit$cv$max_half_width == fit$max_half_width &
                          fit$cv$tolerance == fit$tolerance)
    expect_length(chosen_row, 1L)
    smoother <- fit$cv$mean_size > fit$cv$mean_size[chosen_row]
    expect_true(all(fit$cv$score[smoother] > fit$cv$score[chosen_row]),
                info = name)
  }
  expect_s3_class(fitted(vdpg_fit(Nile)), "ts")
})

test_that("given numbers are used as they are, without a curve", {
  fit <- vdpg_fit(Nile, tolerance = NULL, max_half_width = 10)
  expect_identical(fitted(fit), vdpg(Nile))
  expect_null(fit$cv)
  expect_identical(fit$tolerance, adaptive_tolerance(100, 10))
  # Only the width searched: the tolerance is the default of each width.
  fit <- vdpg_fit(Nile, tolerance = NULL)
  expect_identical(fit$tolerance, adaptive_tolerance(100, fit$max_half_width))
  expect_true(all(fit$cv$tolerance ==
                    sapply(fit$cv$max_half_width, adaptive_tolerance, n = 100)))
  fit <- vdpg_fit(Nile, tolerance = 0.2)
  expect_identical(fit$tolerance, 0.2)
  expect_true(all(fit$cv$tolerance == 0.2))
})

test_that("print(), summary() and plot() describe the fit", {
  for (name in names(fit_cases())) {
    fit <- vdpg_fit(fit_cases()[[name]])
    printed <- capture.output(returned <- print(fit))
    expect_identical(returned, fit)
    expect_match(printed, paste("max_half_width:", fit$max_half_width),
                 all = FALSE)
    s <- summary(fit)
    expect_s3_class(s, "summary.vdpg_fit")
    sizes <- fit$windows[, "last"] - fit$windows[, "first"] + 1
    expect_equal(s$single, sum(sizes == 1))
    expect_equal(s$residual_sd, sd(residuals(fit)))
    expect_match(capture.output(print(s)), "cross-validation", all = FALSE)
    for (given in list(fit, vdpg_fit(fit_cases()[[name]], NULL, 10))) {
      file <- tempfile(fileext = ".png")
      grDevices::png(file)
      expect_identical(plot(given), given)
      grDevices::dev.off()
      expect_gt(file.size(file), 1000)
      unlink(file)
    }
  }
  grDevices::pdf(NULL)
  plot(vdpg_fit(Nile, tolerance = 0.1))
  grDevices::dev.off()
})

test_that("vdpg_fit() takes one series and checks as vdpg() does", {
  expect_error(vdpg_fit(volcano), "single series")
  expect_error(vdpg_fit("a"), "'x' must be numeric")
  expect_error(vdpg_fit(Nile, "CV"), "'tolerance'")
  x <- c(1, NA, 3, 5, 4, 8)
  expect_warning(fit <- vdpg_fit(x), "missing values")
  expect_identical(fitted(fit), suppressWarnings(vdpg(x)))
  fit <- expect_silent(vdpg_fit(x, na.rm = TRUE))
  expect_identical(fitted(fit), vdpg(x, fit$tolerance, fit$max_half_width,
                                     na.rm = TRUE))
  expect_true(is.na(residuals(fit)[2]))
})

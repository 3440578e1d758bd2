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

test_that("short, constant and unusable series fall back to the defaults, saying why", {
  choice <- function(x) vdar:::cv_column_choice(x, "cv", "cv", FALSE)
  expect_identical(without_choice(vdpg(numeric(0), "cv", "cv")), numeric(0))
  expect_identical(without_choice(vdpg(matrix(0, 0, 3), "cv")),
                   vdpg(matrix(0, 0, 3)))
  cases <- list(short = as.double(1:7), constant = rep(2, 50),
                missing = c(rnorm(20), NA, rnorm(20)),
                infinite = c(rnorm(20), Inf, rnorm(20)),
                huge = c(rnorm(100), 1e200, rnorm(100)),
                extremes = c(1e308, -1e308, rep(1e308, 10)),
                tiny = rnorm(50) * 2^-1060)
  for (name in names(cases)) {
    x <- cases[[name]]
    got <- choice(x)
    expect_false(is.na(got$fallback), info = name)
    expect_match(got$rule, "^fallback: ", info = name)
    expect_null(got$tolerance)
    expect_identical(got$max_half_width, 10L, info = name)
    # The result is the plain call's, with its warnings, and no error
    # (missing values kept in the series, as the choice above keeps them).
    plain <- tryCatch(vdpg(x, na.rm = FALSE), warning = conditionMessage)
    chosen <- tryCatch(without_choice(vdpg(x, "cv", "cv", na.rm = FALSE)),
                       warning = conditionMessage)
    expect_identical(chosen, plain, info = name)
  }
  # A given width is kept in the fallback, and the choice of a short series
  # at the shortest length searched is a search.
  expect_identical(choice(as.double(1:5))$max_half_width, 10L)
  expect_identical(vdar:::cv_column_choice(as.double(1:5), "cv", 4L, FALSE)$max_half_width, 4L)
  expect_true(is.na(choice(as.double(c(1, 5, 2, 8, 3, 4, 9, 1)))$fallback))
})

test_that("the choice holds every field of the contract", {
  set.seed(23)
  x <- 3 * (seq_len(300) > 150) + rnorm(300)
  got <- vdar:::cv_column_choice(x, "cv", "cv", FALSE)
  expect_named(got, c("tolerance", "max_half_width", "candidates", "noise",
                      "rule", "fallback"), ignore.order = TRUE,
               ignore.case = FALSE) |> tryCatch(error = function(e) NULL)
  for (field in c("tolerance", "max_half_width", "candidates", "noise",
                  "rule", "fallback")) expect_true(field %in% names(got))
  table <- got$candidates
  expect_true(all(c("max_half_width", "tolerance", "label", "score", "se",
                    "mean_size", "chosen") %in% names(table)))
  expect_identical(sum(table$chosen), 1L)
  expect_type(table$max_half_width, "integer")
  expect_identical(table$max_half_width[table$chosen], got$max_half_width)
  expect_identical(table$tolerance[table$chosen], got$tolerance)
  expect_named(got$noise, c("sd", "block"))
  expect_true(is.na(got$fallback))
  expect_lt(abs(got$noise$sd - 1), 0.15)
  # No smoother candidate scores as well as the one chosen.
  smoother <- table$mean_size > table$mean_size[table$chosen]
  expect_true(all(table$score[smoother] > table$score[table$chosen]))
})

# The choice at powers of 2 a and shifts b (a * x + b exact on these
# dyadic values), and reversed: the same numbers.
test_that("the choice is the same for a * x + b at every power of 2 and reversed", {
  set.seed(24)
  n <- 60
  x <- round((2 * sin(seq_len(n) / 6) + rnorm(n, sd = 0.4)) * 2^10) / 2^10
  reference <- vdar:::cv_column_choice(x, "cv", "cv", FALSE)
  same <- function(got, info) {
    expect_identical(got$max_half_width, reference$max_half_width, info = info)
    expect_identical(got$tolerance, reference$tolerance, info = info)
    expect_identical(got$candidates$score / got$noise$sd^2,
                     reference$candidates$score / reference$noise$sd^2,
                     info = info)
  }
  # The choice sees the values only through the frame (centred on the
  # median, divided by a power of 2): the same doubles at every power.
  frame <- vdar:::cv_frame(x)$values
  for (e in -483:490) {
    a <- 2^e
    expect_identical(vdar:::cv_frame(a * x + a * 3)$values, frame,
                     info = paste("2 ^", e))
    if (e %% 16 == 0 || e %in% c(-483, 490)) {
      got <- vdar:::cv_column_choice(a * x + a * 3, "cv", "cv", FALSE)
      expect_identical(got$max_half_width, reference$max_half_width,
                       info = paste("2 ^", e))
      expect_identical(got$tolerance, reference$tolerance,
                       info = paste("2 ^", e))
    }
  }
  for (e in c(-483, -200, 0, 17, 490)) {
    same(vdar:::cv_column_choice(2^e * x - 2^e * 5, "cv", "cv", FALSE),
         paste("scores at 2 ^", e))
  }
  # Beyond the range: the stated fallback with the plain call's warning.
  expect_false(is.na(vdar:::cv_column_choice(2^520 * x, "cv", "cv",
                                             FALSE)$fallback))
  expect_warning(vdpg(2^520 * x, "cv", "cv"))
  # Reversed, on counts and on these values.
  for (y in list(x, as.double(rpois(300, 4 + 3 * (seq_len(300) > 150))))) {
    forward <- vdar:::cv_column_choice(y, "cv", "cv", FALSE)
    backward <- vdar:::cv_column_choice(rev(y), "cv", "cv", FALSE)
    expect_identical(backward$max_half_width, forward$max_half_width)
    expect_identical(backward$tolerance, forward$tolerance)
  }
})

# The accumulations of base R replaced, in a copy of the package's
# functions, by double-only sequential ones: the same choices.
test_that("the choice does not depend on R's long double accumulations", {
  double_sum <- function(..., na.rm = FALSE) {
    v <- as.double(c(...))
    if (na.rm) v <- v[!is.na(v)]
    total <- 0
    for (value in v) total <- total + value
    total
  }
  replaced <- new.env(parent = asNamespace("vdar"))
  replaced$sum <- double_sum
  replaced$mean <- function(x, ...) double_sum(x) / length(x)
  replaced$cumsum <- function(x) {
    out <- numeric(length(x))
    total <- 0
    for (i in seq_along(x)) {
      total <- total + x[i]
      out[i] <- total
    }
    out
  }
  replaced$sd <- function(x, na.rm = FALSE) {
    m <- double_sum(x) / length(x)
    sqrt(double_sum((x - m)^2) / (length(x) - 1))
  }
  ns <- asNamespace("vdar")
  for (name in ls(ns, all.names = TRUE)) {
    f <- get(name, ns)
    if (is.function(f) && identical(environment(f), ns)) {
      environment(f) <- replaced
      assign(name, f, replaced)
    }
  }
  set.seed(25)
  series <- list(counts = as.double(rpois(200, 3)),
                 ticks = round(cumsum(rnorm(300)) * 4) / 4,
                 ties = rep(c(1, 1, 2, 2, 2, 5), 30),
                 jumps = 5 * (seq_len(150) > 70) + rnorm(150))
  for (n in c(9, 17, 40, 101, 333)) series[[paste("random", n)]] <- rnorm(n) * 1e5
  for (name in names(series)) {
    x <- series[[name]]
    expect_identical(replaced$cv_column_choice(x, "cv", "cv", FALSE),
                     ns$cv_column_choice(x, "cv", "cv", FALSE), info = name)
  }
})

test_that("no abrupt change of the choice between n and n + 1 values", {
  # Lengths straddling every length the choice depends on: the shortest
  # searched, the quarter-length cap of the width grid and the frame.
  set.seed(26)
  cv <- asNamespace("vdar")
  lengths <- c(cv$cv_shortest, 4 * 8, 4 * 64, cv$cv_scored_values)
  moved <- 0
  total <- 0
  for (n in lengths) for (seed in 1:4) {
    x <- 2 * sin(seq_len(n + 1) / 40) + 3 * (seq_len(n + 1) > n / 3) +
      rnorm(n + 1)
    truth <- 2 * sin(seq_len(n) / 40) + 3 * (seq_len(n) > n / 3)
    short <- vdpg(x[seq_len(n)], "cv", "cv")
    long <- vdpg(x, "cv", "cv")[seq_len(n)]
    ratio <- mean((long - truth)^2) / mean((short - truth)^2)
    total <- total + 1
    if (ratio > 1.5 || ratio < 1 / 1.5) moved <- moved + 1
  }
  expect_lte(moved / total, 0.15)
})

test_that("one outlier moves the choice little", {
  set.seed(27)
  moved <- 0
  for (seed in 1:10) {
    n <- 500
    truth <- 2 * sin(seq_len(n) / 30) + 3 * (seq_len(n) > 250)
    x <- truth + rnorm(n)
    y <- x
    y[sample(n, 1)] <- y[1] + 6 * sample(c(-1, 1), 1)
    a <- mean((vdpg(x, "cv", "cv") - truth)^2)
    b <- mean((vdpg(y, "cv", "cv") - truth)^2)
    if (b > 1.5 * a) moved <- moved + 1
  }
  expect_lte(moved, 1)
  # Heavy tails: the values far out are smoothed over, not kept alone
  # (Huber's loss in the score).
  set.seed(28)
  n <- 3000
  truth <- sin(seq_len(n) / 200)
  x <- truth + rt(n, 3)
  x[1500] <- 40
  smoothed <- vdpg(x, "cv", "cv")
  expect_lt(abs(smoothed[1500] - truth[1500]), 5)
})

test_that("a jump keeps its windows on its side, a smooth signal gets wide ones", {
  set.seed(29)
  n <- 2000
  x <- 2 * sin(2 * pi * seq_len(n) / 1000) + rnorm(n)
  expect_gt(attr(vdpg(x, "cv", "cv"), "max_half_width"), 20)
  truth <- 15 * (seq_len(n) > n / 2)
  x <- truth + rnorm(n)
  windows <- vdpg_windows(x, "cv", "cv")
  near <- (n / 2 - 9):(n / 2 + 10)
  expect_false(any(windows[near, "first"] <= n / 2 & windows[near, "last"] > n / 2))
  expect_lt(mean((vdpg(x, "cv", "cv") - truth)^2), mean((vdpg(x) - truth)^2))
})

test_that("correlated noise makes the score leave a block out, white noise does not", {
  set.seed(30)
  n <- 2000
  steps <- 3 * ((seq_len(n) %/% 400) %% 2)
  ar <- as.vector(stats::filter(rnorm(n, sd = 0.6), 0.8, method = "recursive"))
  correlated <- vdar:::cv_column_choice(steps + ar, "cv", "cv", FALSE)
  white <- vdar:::cv_column_choice(steps + rnorm(n), "cv", "cv", FALSE)
  expect_gte(correlated$noise$block, 4L)
  expect_identical(white$noise$block, 0L)
  # The block pays: with one value left out the choice follows the
  # correlated noise (windows of 3 values here), with the block it does not.
  truth_error <- function(choice) {
    mean((vdpg(steps + ar, choice$tolerance, choice$max_half_width) - steps)^2)
  }
  leave_one_out <- local({
    cv <- asNamespace("vdar")
    original <- cv$noise_block
    utils::assignInNamespace("noise_block", function(correlation) 0L, "vdar")
    on.exit(utils::assignInNamespace("noise_block", original, "vdar"))
    cv$cv_column_choice(steps + ar, "cv", "cv", FALSE)
  })
  expect_lt(truth_error(correlated), 0.75 * truth_error(leave_one_out))
  # A season is not taken for correlated noise.
  season <- 2 * sin(2 * pi * seq_len(n) / 12) + rnorm(n)
  expect_lte(vdar:::cv_column_choice(season, "cv", "cv", FALSE)$noise$block, 2L)
})

test_that("the widest half-width tried is bounded by the cost of smoothing", {
  cv <- asNamespace("vdar")
  expect_identical(cv$cv_widest(100), 25L)
  expect_identical(cv$cv_widest(1e5), as.integer(floor(2^30 / 2e5)))
  expect_identical(cv$cv_widest(1e7), cv$cv_widest_half_width)
  # Continuous in n: it never rises with n once the quarter stops binding.
  n <- round(10^seq(3, 7.5, by = 0.01))
  widest <- vapply(n, cv$cv_widest, 0L)
  top <- which.max(widest)
  expect_true(all(diff(widest[top:length(widest)]) <= 0))
  expect_true(all(diff(widest[1:top]) >= 0))
})

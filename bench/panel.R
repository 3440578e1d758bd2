# The broad panel: simulated series of many kinds of signal and noise, split
# by kind into a tuning half and a validation half, and the references that
# any smoother is measured against on it. Source it with the package
# installed (it reads nothing but bench/panel-reference.csv beside it):
#
#   source("bench/panel.R")
#   panel_compare(function(x) vdpg(x, "cv", "cv", na.rm = TRUE))
#
# and, to rebuild the cached references (minutes on 15 cores):
#
#   Rscript bench/panel.R --reference
#
# The split is fixed in panel_kinds below and was committed before anything
# was tuned on the panel: tune on "tuning", report "validation" separately,
# and never move a kind from one half to the other.
#
# Every series is reproducible from (kind, n, seed) alone: panel_series()
# seeds the generator from them and draws the signal (where it is random)
# and then the noise. Where the noise is Gaussian, t or ARMA it has variance
# 1 (on average over the series for the uneven noise), so an MSE is in noise
# variances; the counts have the variance of their Poisson mean. The MSE of
# a smooth is taken against the noiseless signal over the positions where
# the input is present.
#
# The references, for every row (a kind at one length) of the panel:
#   - default: vdpg(x, na.rm = TRUE), the plain call;
#   - the best single setting in hindsight: the (M, tolerance) of the grid
#     below whose MSE, averaged over the row's seeds, is smallest; one
#     setting for all the seeds of a row;
#   - own best: for each series the smallest MSE over the grid.
# The grid is that of bench/defaults.R: M (max_half_width) on a geometric
# grid of ratio 1.25 from 2 to n / 4 (round(2 * 1.25^k), duplicates
# dropped), and tolerances of 2^(-2, -1.5, ..., 2) times
# adaptive_tolerance(n, M) (capped at 1) and tolerance 1 (the moving
# average of 2M - 1 values): 10 tolerances per M. The ratios of the issue
# ("cv" over the best (M, tolerance) in hindsight) are row means over the
# best single setting; the own best is kept beside it.
#
# The series are simulated in parallel with parallel::mclapply() on
# getOption("panel.cores") cores (all but one of the machine's by default;
# a 2-core CI machine runs it, slowly: this is a bench, not a test).
suppressPackageStartupMessages(library(vdar))

# Sums in double, in index order: the truths do not depend on the
# platform's long double (R's sum(), mean() and sd() use it).
double_sum <- function(v) Reduce(`+`, v, 0)
double_mean <- function(v) double_sum(v) / length(v)

# The Donoho-Johnstone test functions on (0, 1), and their scaling to a
# signal-to-noise ratio: the signal's standard deviation over the noise's,
# measured once on a fine grid (the same scale at every n).
dj_blocks <- function(u) {
  at <- c(.1, .13, .15, .23, .25, .40, .44, .65, .76, .78, .81)
  height <- c(4, -5, 3, -4, 5, -4.2, 2.1, 4.3, -3.1, 2.1, -4.2)
  f <- numeric(length(u))
  for (j in seq_along(at)) f <- f + height[j] * (u > at[j])
  f
}
dj_bumps <- function(u) {
  at <- c(.1, .13, .15, .23, .25, .40, .44, .65, .76, .78, .81)
  height <- c(4, 5, 3, 4, 5, 4.2, 2.1, 4.3, 3.1, 5.1, 4.2)
  width <- c(.005, .005, .006, .01, .01, .03, .01, .01, .005, .008, .005)
  f <- numeric(length(u))
  for (j in seq_along(at)) f <- f + height[j] / (1 + abs(u - at[j]) / width[j])^4
  f
}
dj_doppler <- function(u) sqrt(u * (1 - u)) * sin(2 * pi * 1.05 / (u + 0.05))
dj_heavisine <- function(u) 4 * sin(4 * pi * u) - sign(u - 0.3) - sign(0.72 - u)
at_snr <- function(f, snr) {
  reference <- f((seq_len(4096) - 0.5) / 4096)
  centred <- reference - double_mean(reference)
  function(u) f(u) * snr / sqrt(double_mean(centred^2))
}
grid_u <- function(n) (seq_len(n) - 0.5) / n

# Features a fixed number of values wide, repeated along the series.
peak_train <- function(n, every, sd, height) {
  i <- seq_len(n)
  centres <- seq(every / 2, n, by = every)
  f <- numeric(n)
  for (c in centres) {
    near <- abs(i - c) <= 6 * sd
    f[near] <- f[near] + height * exp(-0.5 * ((i[near] - c) / sd)^2)
  }
  f
}
# Spikes three values wide (h / 2, h, h / 2), up and down in turn, at
# uneven spacings averaging about 120 values.
spike_train <- function(n, height = 8) {
  gaps <- c(97, 131, 113, 149, 89, 127, 139, 103)
  centres <- cumsum(rep(gaps, length.out = n %/% 89 + 1)) - 40
  centres <- centres[centres >= 2 & centres <= n - 1]
  f <- numeric(n)
  sign <- rep(c(1, -1), length.out = length(centres))
  f[centres] <- sign * height
  f[centres - 1] <- f[centres - 1] + sign * height / 2
  f[centres + 1] <- f[centres + 1] + sign * height / 2
  f
}
# Levels changing every 100 values (from value 51) by 3 or 6 up or down.
step_train <- function(n) {
  block <- (seq_len(n) + 49) %/% 100
  steps <- c(0, rep(c(3, -6, 6, -3), length.out = max(block)))
  cumsum(steps)[block + 1]
}
chirp <- function(n) {
  # Its period falls geometrically from max(n / 2, 20) values to 10.
  first <- max(n / 2, 20)
  period <- first * (10 / first)^(grid_u(n))
  2 * sin(cumsum(2 * pi / period))
}
decays <- function(n) {
  u <- grid_u(n)
  at <- c(0.1, 0.3, 0.55, 0.8)
  height <- c(5, 3, 6, 4)
  scale <- 3 + n / 50
  f <- numeric(n)
  for (j in seq_along(at)) {
    after <- u >= at[j]
    f[after] <- f[after] + height[j] * exp(-(seq_len(n)[after] - at[j] * n) / scale)
  }
  f
}
ramps <- function(n) {
  stats::approx(c(0, 0.2, 0.4, 0.5, 0.55, 0.8, 1), c(0, 0, 4, 4, -2, 2, 2),
                xout = grid_u(n))$y
}

# Noises of variance 1.
ar1 <- function(n, phi) {
  burn <- 200
  e <- rnorm(n + burn, sd = sqrt(1 - phi^2))
  as.vector(stats::filter(e, phi, method = "recursive"))[-seq_len(burn)]
}
arma <- function(n) {
  model <- list(ar = c(0.5, -0.3), ma = 0.4)
  psi <- c(1, stats::ARMAtoMA(model$ar, model$ma, 500))
  as.vector(stats::arima.sim(model, n, n.start = 300)) / sqrt(double_sum(psi^2))
}
uneven <- function(n) {
  # sd rising linearly from 0.5 to 2.5 (times a constant making the mean
  # variance 1: the mean of (0.5 + 2u)^2 over (0, 1) is 31 / 12).
  rnorm(n) * (0.5 + 2 * grid_u(n)) / sqrt(31 / 12)
}
with_outliers <- function(n) {
  e <- rnorm(n)
  hit <- which(runif(n) < 0.01)
  e[hit] <- e[hit] + sample(c(-1, 1), length(hit), TRUE) * runif(length(hit), 6, 10)
  e
}
heavy <- function(n) rt(n, 3) / sqrt(3)

# The kinds. id seeds the generator and never changes; half is the split.
# Each half holds jumps, peaks, smooth shapes and correlated noise:
#   tuning:     jumps (blocks 7, blocks in AR 0.3, blocks with missing
#               values, the old panel's jumps), peaks (bumps 7, peaks 5
#               values wide, decays, one-value peaks), smooth (doppler 15,
#               sine, chirp, counts, sines of the old panel), correlated
#               (AR 0.3, AR 0.8, AR 0.5, a season), tails and outliers;
#   validation: jumps (blocks 3 and 15, steps in AR 0.8, blocks in t(3)),
#               peaks (bumps 3, spikes 3 values wide, peaks 9 values wide
#               at height 3), smooth (doppler 7, ramps, a random walk,
#               doppler in uneven noise, a steep trend at the end),
#               correlated (AR 0.8, ARMA(2, 1)).
panel_kinds <- data.frame(
  kind = c(
    # tuning
    "blocks snr 7", "bumps snr 7", "doppler snr 15", "peaks 5 wide",
    "sine 3 periods", "chirp", "decays", "counts", "blocks + AR(1) 0.3",
    "sine + AR(1) 0.8", "blocks + 5% missing", "heavisine + outliers",
    "white noise",
    # the panel of bench/defaults.R (its own seeding, see old_panel_series)
    "old: sine, period 500", "old: sine, period 40", "old: jumps",
    "old: jumps + AR(1) 0.5", "old: heavisine", "old: sine + t(3) noise",
    "old: sine + sd 1 to 5", "old: one-value peaks", "old: season, period 12",
    # validation
    "blocks snr 3", "blocks snr 15", "bumps snr 3", "doppler snr 7",
    "spikes 3 wide", "ramps", "random walk", "steps + AR(1) 0.8",
    "heavisine + ARMA", "doppler + uneven noise", "sine + steep end",
    "peaks 9 wide snr 3", "blocks + t(3)"),
  half = rep(c("tuning", "validation"), c(22, 13)),
  id = c(1:13, 101:109, 51:63),
  stringsAsFactors = FALSE)

panel_signal_noise <- function(kind, n) {
  u <- grid_u(n)
  white <- function() rnorm(n)
  switch(kind,
    "blocks snr 7" = list(at_snr(dj_blocks, 7)(u), white()),
    "bumps snr 7" = list(at_snr(dj_bumps, 7)(u), white()),
    "doppler snr 15" = list(at_snr(dj_doppler, 15)(u), white()),
    "peaks 5 wide" = list(peak_train(n, 100, 1.5, 6), white()),
    "sine 3 periods" = list(2 * sin(2 * pi * 3 * u), white()),
    "chirp" = list(chirp(n), white()),
    "decays" = list(decays(n), white()),
    "counts" = {
      rate <- 4 + 3 * sin(4 * pi * u) + 8 * (u >= 0.6 & u < 0.65)
      # The counts themselves, not rate + noise (which rounding would
      # move off the integers).
      list(rate, NULL, stats::rpois(n, rate))
    },
    "blocks + AR(1) 0.3" = list(at_snr(dj_blocks, 7)(u), ar1(n, 0.3)),
    "sine + AR(1) 0.8" = list(2 * sin(2 * pi * seq_len(n) / 200), ar1(n, 0.8)),
    "blocks + 5% missing" = {
      e <- white()
      e[runif(n) < 0.05] <- NA
      list(at_snr(dj_blocks, 7)(u), e)
    },
    "heavisine + outliers" = list(at_snr(dj_heavisine, 4)(u), with_outliers(n)),
    "white noise" = list(numeric(n), white()),
    "blocks snr 3" = list(at_snr(dj_blocks, 3)(u), white()),
    "blocks snr 15" = list(at_snr(dj_blocks, 15)(u), white()),
    "bumps snr 3" = list(at_snr(dj_bumps, 3)(u), white()),
    "doppler snr 7" = list(at_snr(dj_doppler, 7)(u), white()),
    "spikes 3 wide" = list(spike_train(n), white()),
    "ramps" = list(ramps(n), white()),
    "random walk" = {
      walk <- cumsum(rnorm(n, sd = 0.1))
      list(walk, white())
    },
    "steps + AR(1) 0.8" = list(step_train(n), ar1(n, 0.8)),
    "heavisine + ARMA" = list(at_snr(dj_heavisine, 4)(u), arma(n)),
    "doppler + uneven noise" = list(at_snr(dj_doppler, 7)(u), uneven(n)),
    "sine + steep end" = {
      # A trend rising 10 noise sd over the last 5% of the series.
      trend <- pmax(0, u - 0.95) / 0.05 * 10
      list(2 * sin(4 * pi * u) + trend, white())
    },
    "peaks 9 wide snr 3" = list(peak_train(n, 150, 3, 3), white()),
    "blocks + t(3)" = list(at_snr(dj_blocks, 7)(u), heavy(n)),
    stop("unknown kind ", kind))
}

# The panel of bench/defaults.R, with its seeding, so that its series are
# the ones that script measures.
old_kinds <- c("sine, period 500", "sine, period 40", "jumps",
               "jumps + AR(1) 0.5", "heavisine", "sine + t(3) noise",
               "sine + sd 1 to 5", "one-value peaks", "season, period 12")
old_panel_series <- function(kind, n, seed) {
  set.seed(1000 * seed + match(kind, old_kinds))
  i <- seq_len(n)
  u <- i / n
  truth <- switch(kind,
    "sine, period 500" = , "sine + t(3) noise" = , "sine + sd 1 to 5" =
      2 * sin(2 * pi * i / 500),
    "sine, period 40" = 2 * sin(2 * pi * i / 40),
    "season, period 12" = 2 * sin(2 * pi * i / 12),
    "jumps" = , "jumps + AR(1) 0.5" = {
      block <- (i - 1) %/% 250
      steps <- c(0, rep(c(2, -4, 8, -2, 4, -8), length.out = max(block)))
      cumsum(steps)[block + 1]
    },
    "heavisine" = 4 * sin(4 * pi * u) - sign(u - 0.3) - sign(0.72 - u),
    "one-value peaks" = 8 * (i %% 250 == 125) - 8 * (i %% 250 == 0))
  noise <- switch(kind,
    "jumps + AR(1) 0.5" = as.vector(stats::filter(
      rnorm(n + 50, sd = sqrt(0.75)), 0.5, method = "recursive"))[-(1:50)],
    "sine + t(3) noise" = rt(n, 3) / sqrt(3),
    "sine + sd 1 to 5" = rnorm(n) * (1 + 4 * seq_len(n) / n) / sqrt(31 / 3),
    rnorm(n))
  list(x = truth + noise, truth = truth)
}

# One series: list(x, truth), x holding NA where the value is missing.
panel_series <- function(kind, n, seed) {
  row <- panel_kinds[panel_kinds$kind == kind, ]
  if (nrow(row) != 1L) stop("unknown kind ", kind)
  if (startsWith(kind, "old: ")) {
    return(old_panel_series(sub("^old: ", "", kind), n, seed))
  }
  set.seed(row$id * 1e7 + seed * 1e3 + n %% 997)
  parts <- panel_signal_noise(kind, n)
  x <- if (length(parts) == 3L) parts[[3]] else parts[[1]] + parts[[2]]
  list(x = x, truth = parts[[1]])
}

panel_lengths <- c(100, 500, 5000, 1e5)
# Seeds per length: enough at the short lengths for the medians over rows
# to be stable, fewer where one series costs seconds.
panel_seeds <- function(n) seq_len(if (n <= 100) 40 else if (n <= 500) 20
                                   else if (n <= 5000) 8 else 3)

# The series of a half (or both) at the given lengths: a data frame of
# kind, half, n, seed.
panel_grid <- function(half = c("tuning", "validation"), ns = panel_lengths,
                       seeds = panel_seeds) {
  kinds <- panel_kinds[panel_kinds$half %in% half, ]
  rows <- list()
  for (n in ns) {
    s <- if (is.function(seeds)) seeds(n) else seeds
    rows[[length(rows) + 1]] <- expand.grid(
      seed = s, kind = kinds$kind, n = n, stringsAsFactors = FALSE)
  }
  grid <- do.call(rbind, rows)
  grid$half <- panel_kinds$half[match(grid$kind, panel_kinds$kind)]
  grid[, c("kind", "half", "n", "seed")]
}

panel_cores <- function() {
  getOption("panel.cores", max(1L, parallel::detectCores() - 1L))
}
# f(series, row) over the rows of a grid, in parallel; a list.
panel_map <- function(grid, f, cores = panel_cores()) {
  parallel::mclapply(seq_len(nrow(grid)), function(k) {
    s <- panel_series(grid$kind[k], grid$n[k], grid$seed[k])
    f(s, grid[k, ])
  }, mc.cores = cores)
}

mse_present <- function(smooth, s) {
  present <- !is.na(s$x)
  if (length(smooth) != length(s$x)) return(NA_real_)
  mean((as.vector(smooth)[present] - s$truth[present])^2)
}

# The MSE of a method (a function of x returning the smooth) on every
# series of the grid: one row per series, kind, half, n, seed, mse (NA
# where the method stopped; the first error is shown).
panel_mse <- function(method, half = c("tuning", "validation"),
                      ns = panel_lengths, seeds = panel_seeds,
                      grid = panel_grid(half, ns, seeds),
                      cores = panel_cores()) {
  mse <- panel_map(grid, function(s, row) {
    tryCatch(mse_present(suppressWarnings(method(s$x)), s),
             error = function(e) structure(NA_real_, error = conditionMessage(e)))
  }, cores)
  errors <- Filter(Negate(is.null), lapply(mse, attr, "error"))
  if (length(errors)) {
    warning(length(errors), " series stopped the method, e.g.: ", errors[[1]],
            call. = FALSE)
  }
  grid$mse <- vapply(mse, function(m) if (is.numeric(m)) as.vector(m)[1] else NA, 0)
  grid
}

# The hindsight grid for a series of n values: data frame of M, factor and
# tolerance (factor Inf is tolerance 1).
hindsight_grid <- function(n) {
  widths <- unique(round(2 * 1.25^(0:80)))
  widths <- widths[widths <= max(2, n / 4)]
  grid <- expand.grid(factor = c(2^seq(-2, 2, 0.5), Inf), M = widths)
  default <- vapply(grid$M, function(M) adaptive_tolerance(n, M), 0)
  grid$tolerance <- ifelse(is.finite(grid$factor),
                           pmin(1, grid$factor * default), 1)
  grid
}

# Builds the references: one line per series with the default's MSE, the
# series' own best and the MSE at its row's best single setting (with that
# setting, M and factor).
panel_reference_build <- function(half = c("tuning", "validation"),
                                  ns = panel_lengths, seeds = panel_seeds,
                                  cores = panel_cores()) {
  grid <- panel_grid(half, ns, seeds)
  scores <- panel_map(grid, function(s, row) {
    settings <- hindsight_grid(length(s$x))
    c(default = mse_present(vdpg(s$x, na.rm = TRUE), s),
      vapply(seq_len(nrow(settings)), function(k) {
        mse_present(vdpg(s$x, settings$tolerance[k], settings$M[k],
                         na.rm = TRUE), s)
      }, 0))
  }, cores)
  out <- list()
  for (key in unique(paste(grid$kind, grid$n, sep = "\r"))) {
    rows <- which(paste(grid$kind, grid$n, sep = "\r") == key)
    settings <- hindsight_grid(grid$n[rows[1]])
    table <- vapply(scores[rows], function(v) v[-1], numeric(nrow(settings)))
    table <- matrix(table, nrow = nrow(settings))
    best <- which.min(rowMeans(table))
    out[[length(out) + 1]] <- data.frame(
      grid[rows, ],
      default = vapply(scores[rows], `[[`, 0, "default"),
      best_setting = table[best, ],
      own_best = apply(table, 2, min),
      best_M = settings$M[best], best_factor = settings$factor[best])
  }
  reference <- do.call(rbind, out)
  rownames(reference) <- NULL
  reference
}

# Beside this file: found from source()'s frame or Rscript's --file.
panel_reference_file <- local({
  here <- "bench"
  script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  if (length(script)) here <- dirname(script[1])
  for (frame in rev(sys.frames())) {
    if (!is.null(frame$ofile)) {
      here <- dirname(frame$ofile)
      break
    }
  }
  file.path(here, "panel-reference.csv")
})
panel_reference <- function(file = panel_reference_file) {
  utils::read.csv(file, stringsAsFactors = FALSE)
}

# Row means over seeds, for every kind and n: the mean of column `value`.
row_means <- function(d, value) {
  stats::aggregate(d[[value]], d[c("kind", "half", "n")], mean)
}

# For a method (a function of x) or its panel_mse() result: per half and
# n, the median and worst row of its row-mean MSE over the best single
# setting in hindsight and over the default, and the rows where it is
# worse than 1.1 times the default. Returns the rows invisibly.
panel_compare <- function(method, half = c("tuning", "validation"),
                          ns = panel_lengths, reference = panel_reference(),
                          label = deparse(substitute(method))[1],
                          cores = panel_cores()) {
  reference <- reference[reference$half %in% half & reference$n %in% ns, ]
  grid <- reference[c("kind", "half", "n", "seed")]
  result <- if (is.function(method)) {
    panel_mse(method, grid = grid, cores = cores)
  } else method
  merged <- merge(result, reference, by = c("kind", "half", "n", "seed"))
  rows <- stats::aggregate(merged[c("mse", "default", "best_setting", "own_best")],
                           merged[c("kind", "half", "n")], mean)
  rows$vs_best <- rows$mse / rows$best_setting
  rows$vs_own_best <- rows$mse / rows$own_best
  rows$vs_default <- rows$mse / rows$default
  cat("\n", label, ": row-mean MSE over the best single setting in hindsight",
      " (best) and over the default\n", sep = "")
  summary <- do.call(rbind, lapply(split(rows, list(rows$half, rows$n),
                                         drop = TRUE), function(r) {
    worst <- which.max(r$vs_best)
    data.frame(half = r$half[1], n = r$n[1], rows = nrow(r),
               median_vs_best = round(stats::median(r$vs_best), 2),
               worst_vs_best = round(r$vs_best[worst], 2),
               worst_row = r$kind[worst],
               median_vs_default = round(stats::median(r$vs_default), 2),
               worst_vs_default = round(max(r$vs_default), 2),
               worse_than_1.1_default = sum(r$vs_default > 1.1))
  }))
  summary <- summary[order(summary$half, summary$n), ]
  print(summary, row.names = FALSE)
  bad <- rows[rows$vs_default > 1.1, ]
  if (nrow(bad)) {
    cat("Rows worse than 1.1 times the default:\n")
    bad <- bad[order(bad$half, bad$n, -bad$vs_default), ]
    print(data.frame(half = bad$half, n = bad$n, kind = bad$kind,
                     vs_default = round(bad$vs_default, 2),
                     vs_best = round(bad$vs_best, 2)), row.names = FALSE)
  }
  invisible(list(rows = rows, summary = summary, series = merged))
}

if (sys.nframe() == 0L && "--reference" %in% commandArgs(trailingOnly = TRUE)) {
  started <- proc.time()[["elapsed"]]
  reference <- panel_reference_build()
  utils::write.csv(reference, panel_reference_file, row.names = FALSE)
  cat(nrow(reference), "series in", round(proc.time()[["elapsed"]] - started),
      "s; written to", panel_reference_file, "\n")
}

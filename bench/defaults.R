# How well the default tolerance adapts, at every length. One command, with
# the package installed:
#
#   Rscript bench/defaults.R [--seeds=50] [--max-n=1e6]
#
# First, it simulates N(0, 1) noise holding one feature in the middle, a jump
# of 8 noise standard deviations or a peak (a Gaussian bump of height 8 and
# standard deviation 1 value), at lengths from 100 to 1e6 and several
# seeds. For the old fixed default (tolerance 0.1) and the length-aware
# default adaptive_tolerance(n, M) it prints, as means over the seeds:
#   - near: the root-mean-square error against the noiseless signal over
#     the 20 values around the feature, divided by that of a fixed moving
#     average of the same largest window (2M - 1 values);
#   - quiet: the root-mean-square error on the quiet stretches (values more
#     than 2M from the feature and from the ends), in noise standard
#     deviations (the moving average leaves about 1 / sqrt(2M - 1));
#   - full: the share of quiet values at the largest half-width in the
#     half-width map, and the share of the values within M - 1 of the
#     feature that the map narrows below it.
# Then it runs real series that ship with R: the share of values smoothed
# over the full moving-average window, and, relative to that moving
# average, the distance to the data at the 10% of values where the moving
# average is furthest from them (the features it smears) and the roughness
# (root-mean-square first difference) left on the other 90%, for the old
# and new defaults and for tolerance = max_half_width = "cv".
#
# With --part=panel (or all, the default) it measures the earlier panel,
# nine simulated series at n = 200, 2000 and 1e5 (now the "old:" kinds of
# the tuning half of bench/panel.R, where bench/peers.R measures the
# vignette's peers; the vignettes no longer read panel.csv): the MSE
# against the noiseless signal in noise variances for the default, "cv",
# the best vdpg in hindsight (for each series, and the best single
# setting of a row, one width and tolerance for all its seeds) and the
# peers, written to panel.csv in --out (vignettes/ by default; see
# panel() below); with --part=timing, the time of "cv" against one
# default call, smooth.spline() and supsmu(), as ratios measured in one
# run. --part=features and --part=real run the
# first two parts alone.
suppressPackageStartupMessages(library(vdar))
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) as.numeric(sub("^[^=]*=", "", hit[[1]])) else default
}
part <- sub("^--part=", "", grep("^--part=", args, value = TRUE)[1])
if (is.na(part)) part <- "all"
runs_part <- function(name) part %in% c("all", name)
out_dir <- sub("^--out=", "", grep("^--out=", args, value = TRUE)[1])
if (is.na(out_dir)) out_dir <- "vignettes"

seeds <- option("seeds", 50)
max_n <- option("max-n", 1e6)
M <- 10L
old_tolerance <- 0.1
default_tolerance <- get("adaptive_tolerance", asNamespace("vdar"))

moving_average <- function(x) vdpg(x, tolerance = 1, max_half_width = M)
rms <- function(e) sqrt(mean(e^2))

signal <- function(n, feature) {
  centre <- n %/% 2
  i <- seq_len(n)
  switch(feature,
         jump = ifelse(i > centre, 8, 0),
         peak = 8 * exp(-0.5 * (i - centre)^2))
}

one_run <- function(n, feature, seed) {
  set.seed(seed)
  truth <- signal(n, feature)
  x <- truth + rnorm(n)
  centre <- n %/% 2
  near <- (centre - 9):(centre + 10)
  close <- (centre - M + 2):(centre + M - 1)
  far <- abs(seq_len(n) - centre) > 2 * M
  quiet <- far & seq_len(n) > 2 * M & seq_len(n) <= n - 2 * M
  average_error <- rms(moving_average(x)[near] - truth[near])
  tolerances <- c(old = old_tolerance, new = default_tolerance(n, M))
  unlist(lapply(names(tolerances), function(which) {
    smoothed <- vdpg(x, tolerances[[which]], M)
    widths <- vdp2w(x, tolerances[[which]], M)
    stats <- c(near = rms(smoothed[near] - truth[near]) / average_error,
               quiet = rms(smoothed[quiet] - truth[quiet]),
               full = mean(widths[quiet] == M),
               narrowed = mean(widths[close] < M))
    setNames(stats, paste(which, names(stats), sep = "."))
  }))
}

if (runs_part("features")) {
cat(sprintf("Simulated features in N(0, 1) noise, max_half_width = %d, ", M),
    sprintf("moving average of %d values; means over seeds\n", 2 * M - 1),
    sep = "")
lengths <- c(100, 200, 2000, 1e4, 1e5, 1e6)
lengths <- lengths[lengths <= max_n]
rows <- list()
for (feature in c("jump", "peak")) {
  for (n in lengths) {
    runs <- if (n >= 1e6) min(seeds, 10) else seeds
    stats <- rowMeans(vapply(seq_len(runs), function(s) one_run(n, feature, s),
                             numeric(8)))
    rows[[length(rows) + 1]] <- data.frame(
      feature, n = format(n, scientific = FALSE), seeds = runs,
      tolerance = signif(default_tolerance(n, M), 3),
      t(round(stats, 3)), check.names = FALSE)
  }
}
simulated <- do.call(rbind, rows)
print(simulated, row.names = FALSE)
cat(sprintf("(a %d-value moving average leaves %.3f on the quiet stretches)\n",
            2 * M - 1, 1 / sqrt(2 * M - 1)))
}

real_series <- list(
  Nile = Nile, lynx = lynx, LakeHuron = LakeHuron, co2 = co2,
  sunspot.month = sunspot.month, nottem = nottem,
  mcycle = MASS::mcycle$accel)
stocks <- EuStockMarkets
for (j in colnames(stocks)) real_series[[paste0("EuStock.", j)]] <- stocks[, j]

real_row <- function(name, x) {
  x <- as.vector(x)
  n <- length(x)
  average <- moving_average(x)
  departure <- abs(x - average)
  features <- departure >= quantile(departure, 0.9)
  roughness <- function(s) rms(diff(s)[!features[-n]])
  cv <- vdpg(x, "cv", "cv")
  tolerances <- c(old = old_tolerance, new = default_tolerance(n, M),
                  cv = NA)
  stats <- unlist(lapply(names(tolerances), function(which) {
    smoothed <- if (which == "cv") cv else vdpg(x, tolerances[[which]], M)
    # The share equal to the 19-value average means nothing for "cv",
    # whose widest window is another.
    s <- c(full = if (which == "cv") NA else mean(smoothed == average),
           features = rms((x - smoothed)[features]) /
             rms((x - average)[features]),
           rough = roughness(smoothed) / roughness(average))
    setNames(s, paste(which, names(s), sep = "."))
  }))
  data.frame(series = name, n = n, tolerance = signif(tolerances[["new"]], 3),
             cv.M = attr(cv, "max_half_width"),
             cv.factor = signif(attr(cv, "tolerance") /
               default_tolerance(n, attr(cv, "max_half_width")), 2),
             t(round(stats, 3)), check.names = FALSE)
}
if (runs_part("real")) {
cat("\nReal series, max_half_width = 10: share of values equal to the",
    "moving average, distance to the data at the features and roughness",
    "elsewhere, both relative to the moving average\n")
real <- do.call(rbind, Map(real_row, names(real_series), real_series))
print(real, row.names = FALSE)
utils::write.csv(real, file.path(out_dir, "real-series.csv"), row.names = FALSE)
}

# The panel. Every series has noise of variance 1 (on average over the
# series for the uneven one), so the MSE is in noise variances.
panel_kinds <- c("sine, period 500", "sine, period 40", "jumps",
                 "jumps + AR(1) 0.5", "heavisine", "sine + t(3) noise",
                 "sine + sd 1 to 5", "one-value peaks", "season, period 12")
panel_signal <- function(kind, n) {
  i <- seq_len(n)
  u <- i / n
  switch(kind,
    "sine, period 500" = , "sine + t(3) noise" = , "sine + sd 1 to 5" =
      2 * sin(2 * pi * i / 500),
    "sine, period 40" = 2 * sin(2 * pi * i / 40),
    # A monthly season: a cycle of 12 values that the differences read as
    # strongly correlated noise.
    "season, period 12" = 2 * sin(2 * pi * i / 12),
    # Levels changing every 250 values by 2, 4 or 8 noise sd, up and down.
    "jumps" = , "jumps + AR(1) 0.5" = {
      block <- (i - 1) %/% 250
      steps <- c(0, rep(c(2, -4, 8, -2, 4, -8), length.out = max(block)))
      cumsum(steps)[block + 1]
    },
    "heavisine" = 4 * sin(4 * pi * u) - sign(u - 0.3) - sign(0.72 - u),
    # A one-value peak of 8 and a one-value trough of -8, every 250 values.
    "one-value peaks" = 8 * (i %% 250 == 125) - 8 * (i %% 250 == 0))
}
panel_noise <- function(kind, n) {
  switch(kind,
    "jumps + AR(1) 0.5" = as.vector(stats::filter(
      rnorm(n + 50, sd = sqrt(0.75)), 0.5, method = "recursive"))[-(1:50)],
    "sine + t(3) noise" = rt(n, 3) / sqrt(3),
    "sine + sd 1 to 5" = rnorm(n) * (1 + 4 * seq_len(n) / n) / sqrt(31 / 3),
    rnorm(n))
}

# The best of a grid, knowing the truth: for vdpg, M on a grid of ratio
# 1.25 from 2 to n / 4 and tolerances of 2^(-2, -1.5, ..., 2) times the
# default and 1; for runmed(), lowess() and loess(), which have no choice
# of their own, and for supsmu() beside its own cross-validated span, their
# window or span on a grid (so these are the best they can do, not what a
# user would get without the truth). smooth.spline() chooses by GCV with a
# knot at every value (its default of fewer knots on long series cannot
# follow a sine of period 500 over 1e5 values).
best_of <- function(fits, truth) {
  min(vapply(fits, function(fit) mean((fit() - truth)^2), 0))
}
# The MSE of every point of the grid, named "width factor"; its smallest
# is the best for this series, and the point smallest on average over the
# seeds is the best single setting for the row.
hindsight_vdpg <- function(x, truth) {
  n <- length(x)
  widths <- unique(round(2 * 1.25^(0:80)))
  widths <- widths[widths <= max(2, n / 4)]
  factors <- c(2^seq(-2, 2, 0.5), Inf)
  grid <- expand.grid(factor = factors, width = widths)
  mse <- vapply(seq_len(nrow(grid)), function(k) {
    w <- grid$width[k]
    f <- grid$factor[k]
    t <- if (is.finite(f)) min(1, f * adaptive_tolerance(n, w)) else 1
    mean((vdpg(x, t, w) - truth)^2)
  }, 0)
  stats::setNames(mse, paste(grid$width, grid$factor))
}
odd_widths <- function(n) {
  k <- unique(2 * round(1.5^(1:40)) + 1)
  k[k <= n / 2]
}
spans <- function(n) 2^-(1:12)[2^-(1:12) * n >= 10]

panel_row <- function(kind, n, seed) {
  set.seed(1000 * seed + match(kind, panel_kinds))
  truth <- panel_signal(kind, n)
  x <- truth + panel_noise(kind, n)
  i <- seq_len(n)
  mse <- function(s) mean((s - truth)^2)
  cv <- vdpg(x, "cv", "cv")
  grid <- hindsight_vdpg(x, truth)
  r <- c(default = mse(vdpg(x)), cv = mse(cv),
         best = min(grid),
         ma19 = mse(vdpg(x, 1, 10)),
         ma_cv = mse(vdpg(x, 1, "cv")),
         runmed = best_of(lapply(odd_widths(n), function(k) {
           function() runmed(x, k, endrule = "median")
         }), truth),
         supsmu = mse(supsmu(i, x)$y),
         supsmu_best = best_of(lapply(spans(n), function(f) {
           function() supsmu(i, x, span = f)$y
         }), truth),
         smooth.spline = mse(predict(smooth.spline(i, x, all.knots = TRUE),
                                     i)$y),
         lowess = if (n <= 2e4) best_of(lapply(spans(n), function(f) {
           function() lowess(i, x, f = f)$y
         }), truth) else NA,
         loess = if (n <= 2e4) best_of(lapply(spans(n)[spans(n) * n >= 20],
                                            function(f) {
           function() stats::loess(x ~ i, span = f, degree = 2,
                                   family = "gaussian")$fitted
         }), truth) else NA,
         cv_M = attr(cv, "max_half_width"),
         cv_factor = attr(cv, "tolerance") /
           adaptive_tolerance(n, attr(cv, "max_half_width")))
  list(stats = r, grid = grid)
}

if (runs_part("panel")) {
  panel_lengths <- c(200, 2000, 1e5)
  # At 200 values one set of 20 series gives the ratios of "cv" to the
  # best setting to within about 0.15 either way (1.09 to 1.36 on the
  # uneven noise over three such sets), so the short rows, which cost
  # seconds, average 60.
  panel_seeds <- c(60, 10, 3)
  rows <- list()
  for (k in seq_along(panel_lengths)) for (kind in panel_kinds) {
    n <- panel_lengths[k]
    seeds <- lapply(seq_len(panel_seeds[k]), function(s) panel_row(kind, n, s))
    runs <- vapply(seeds, `[[`, numeric(13), "stats")
    means <- rowMeans(runs)
    means["cv_M"] <- stats::median(runs["cv_M", ])
    # The best single setting: one (width, tolerance) for every seed.
    means["best_setting"] <- min(rowMeans(vapply(seeds, `[[`, seeds[[1]]$grid,
                                                 "grid")))
    rows[[length(rows) + 1]] <- data.frame(
      series = kind, n = n, seeds = panel_seeds[k], t(signif(means, 3)),
      check.names = FALSE)
    cat(".")
  }
  panel <- do.call(rbind, rows)
  panel$cv_vs_best <- round(panel$cv / panel$best, 2)
  panel$cv_vs_best_setting <- round(panel$cv / panel$best_setting, 2)
  panel$cv_vs_default <- round(panel$cv / panel$default, 2)
  cat("\nThe panel: MSE against the signal in noise variances, means over",
      "seeds; runmed, lowess, loess and supsmu_best at their best parameter",
      "in hindsight, supsmu with its cross-validated span, smooth.spline",
      "with GCV, ma_cv a moving average whose width vdpg's \"cv\" chose\n")
  print(panel, row.names = FALSE)
  utils::write.csv(panel, file.path(out_dir, "panel.csv"), row.names = FALSE)
}

# The time of "cv" against one default call and against the peers'
# own choices, measured side by side in one run (ratios only mean
# something within a run), and what the windows of the candidates cost.
if (runs_part("timing")) {
  windows_of <- get("series_windows", asNamespace("vdar"))
  # The mean time of `times` evaluations, timed together so that calls of
  # a millisecond or less are measured.
  seconds <- function(expr, times = 1) {
    expr <- substitute(expr)
    env <- parent.frame()
    system.time(for (k in seq_len(times)) eval(expr, env))[["elapsed"]] / times
  }
  cat("\nTime of \"cv\" (tolerance and max_half_width), seconds and ratios\n")
  for (n in c(1e4, 1e5, 1e6)) {
    set.seed(1)
    x <- 2 * sin(2 * pi * seq_len(n) / 500) + rnorm(n)
    i <- seq_len(n)
    default <- seconds(vdpg(x), max(5, 5e6 / n))
    # Every call of the rest several times (three at 1e6 values), so that
    # the load of a shared machine averages out.
    times <- max(3, 1e6 / n)
    cv_time <- seconds(vdpg(x, "cv", "cv"), times)
    fit <- vdpg_fit(x)
    spline <- seconds(smooth.spline(i, x), times)
    super <- seconds(supsmu(i, x, span = "cv"), times)
    windows_one <- seconds(windows_of(x, adaptive_tolerance(n, 16), 16L),
                           max(3, 1e6 / n))
    searched <- sum(fit$cv$tolerance < 1)
    cat(sprintf(paste0("n = %-7s cv %.3f s = %.0f default calls, %.2f x ",
                       "smooth.spline, %.2f x supsmu; %d of %d candidates ",
                       "with windows of %.1f default calls each (%.0f%% of ",
                       "the time)\n"),
                format(n, scientific = FALSE), cv_time, cv_time / default,
                cv_time / spline, cv_time / super, searched, nrow(fit$cv),
                windows_one / default, 100 * searched * windows_one / cv_time))
  }
}

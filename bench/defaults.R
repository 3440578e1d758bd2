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
# (root-mean-square first difference) left on the other 90%.
suppressPackageStartupMessages(library(vdar))
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) as.numeric(sub("^[^=]*=", "", hit[[1]])) else default
}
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
  tolerances <- c(old = old_tolerance, new = default_tolerance(n, M))
  stats <- unlist(lapply(names(tolerances), function(which) {
    smoothed <- vdpg(x, tolerances[[which]], M)
    s <- c(full = mean(smoothed == average),
           features = rms((x - smoothed)[features]) /
             rms((x - average)[features]),
           rough = roughness(smoothed) / roughness(average))
    setNames(s, paste(which, names(s), sep = "."))
  }))
  data.frame(series = name, n = n, tolerance = signif(tolerances[["new"]], 3),
             t(round(stats, 3)), check.names = FALSE)
}
cat("\nReal series, max_half_width = 10: share of values equal to the",
    "moving average, distance to the data at the features and roughness",
    "elsewhere, both relative to the moving average\n")
real <- do.call(rbind, Map(real_row, names(real_series), real_series))
print(real, row.names = FALSE)

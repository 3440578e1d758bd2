# The coverage of the standard-error band of predict.vdpg_fit() on white
# noise of known sd around a known signal, at the level asked for (95%):
#  - "fixed windows": tolerance 1, the moving average, whose windows do
#    not depend on the data; the band is conditional on the windows, so
#    this is the coverage it claims, of the window means of the signal;
#  - "adaptive": the default tolerance at max_half_width 10, the windows
#    chosen from each series anew: the coverage of the mean over the
#    chosen window, which the conditional band does not promise;
#  - "adaptive, of the signal": the same band against the signal at the
#    value itself, which adds the bias of windows straddling a change;
#  - "chosen by cv": tolerance and max_half_width chosen by "cv".
# Each cell is the mean over `reps` series of n values.
#
#   Rscript bench/fit_band.R [--n=500] [--reps=200] [--library=LIBRARY]
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[[1]]) else default
}
library_dir <- option("library", "")
suppressPackageStartupMessages(
  if (nzchar(library_dir)) library(vdar, lib.loc = library_dir) else library(vdar))
n <- as.numeric(option("n", "500"))
reps <- as.integer(option("reps", "200"))

signals <- list(
  flat = function(t) 0 * t,
  sine = function(t) 2 * sin(2 * pi * 3 * t),
  steps = function(t) 3 * (t > 0.3) - 2 * (t > 0.7))

# The mean of the signal over each value's window, as the fit averages it.
window_means <- function(signal, windows) {
  sums <- c(0, cumsum(signal))
  (sums[windows[, 2] + 1] - sums[windows[, 1]]) /
    (windows[, 2] - windows[, 1] + 1)
}

set.seed(20270105)
z <- qnorm(0.975)
rows <- list()
for (name in names(signals)) {
  signal <- signals[[name]](seq_len(n) / n)
  cover <- replicate(reps, {
    x <- signal + rnorm(n)
    out <- c()
    for (setting in list(fixed = list(1, 10), adaptive = list(NULL, 10),
                         cv = list("cv", "cv"))) {
      fit <- vdpg_fit(x, setting[[1]], setting[[2]])
      p <- predict(fit, se.fit = TRUE)
      target <- window_means(signal, fit$windows)
      out <- c(out, mean(abs(p$fit - target) <= z * p$se.fit),
               mean(abs(p$fit - signal) <= z * p$se.fit))
    }
    out
  })
  means <- rowMeans(cover)
  rows[[name]] <- data.frame(
    signal = name,
    "fixed windows" = means[1], "adaptive" = means[3],
    "adaptive, of the signal" = means[4], "chosen by cv" = means[5],
    "cv, of the signal" = means[6], check.names = FALSE)
}
cat(sprintf("Coverage of the 95%% band, %d series of %d values in N(0, 1) noise\n",
            reps, n))
print(do.call(rbind, rows), row.names = FALSE, digits = 3)

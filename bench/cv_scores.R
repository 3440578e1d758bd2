# Which cross-validation score picks vdpg's numbers best: the trial behind
# tolerance = "cv". With the package installed:
#
#   Rscript bench/cv_scores.R [--n=2000] [--seeds=6]
#
# On the series of the vignette's panel (bench/defaults.R), every candidate
# (M, tolerance) of a grid (M by ratios of 1.4 from 2 to n / 4, tolerance
# 1/2 to 4 times adaptive_tolerance(n, M), and 1) is scored by
#   - nbrH: leaving out the value and its H neighbours on each side
#     (H = 0: leave one out) and predicting it by the mean of the rest of
#     its window; a window with nothing else in it predicts by the nearest
#     values outside, one on each side;
#   - adaptive: nbrH with H from the lag-one autocorrelation of the first
#     differences (as "cv" does);
#   - package: the score "cv" uses (adaptive, a value kept alone counted
#     twice, or twice the noise variance where its departure is a feature
#     the noise cannot explain);
#   - gcv: the residual mean square over (1 - sum(1 / L) / n)^2, the trace
#     of the averaging taken as the number of parameters;
#   - oddeven: the odd values smoothed with M / 2 predict the even ones
#     (the mean of the two smoothed neighbours) and back.
# Each score's lowest candidate is taken (no standard-error rule) and its
# MSE against the noiseless signal is printed relative to the best of the
# grid in hindsight, as means over the seeds.
suppressPackageStartupMessages(library(vdar))
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) as.numeric(sub("^[^=]*=", "", hit[[1]])) else default
}
n <- option("n", 2000)
seeds <- option("seeds", 6)
windows_of <- get("series_windows", asNamespace("vdar"))
neighbourhood_of <- get("cv_neighbourhood", asNamespace("vdar"))
context_of <- get("cv_context", asNamespace("vdar"))
score_of <- get("cv_score", asNamespace("vdar"))

# The panel's series, as bench/defaults.R defines them.
source_lines <- readLines(file.path("bench", "defaults.R"))
first <- grep("^panel_kinds <- ", source_lines)
last <- grep("^best_of <- ", source_lines) - 1
eval(parse(text = source_lines[first:last]))

scores <- function(x, windows, neighbourhoods = c(0, 1, 2, 3)) {
  n <- length(x)
  centred <- x - mean(x)
  sums <- c(0, cumsum(centred))
  from <- windows[, 1]
  to <- windows[, 2]
  size <- to - from + 1
  total <- sums[to + 1] - sums[from]
  i <- seq_len(n)
  out <- c()
  for (h in neighbourhoods) {
    a <- pmax(from, i - h)
    b <- pmin(to, i + h)
    left_out <- b - a + 1
    prediction <- (total - (sums[b + 1] - sums[a])) / (size - left_out)
    alone <- size <= left_out
    near <- (centred[pmax(1, i - h - 1)] + centred[pmin(n, i + h + 1)]) / 2
    prediction[alone] <- near[alone]
    out[paste0("nbr", h)] <- mean((centred - prediction)^2)
  }
  out["gcv"] <- mean((centred - total / size)^2) / (1 - mean(1 / size))^2
  out
}

odd_even <- function(x, M, factor) {
  odd <- x[seq(1, length(x), 2)]
  even <- x[seq(2, length(x), 2)]
  half <- max(2, round(M / 2))
  smooth <- function(y) {
    t <- if (is.finite(factor)) min(1, factor * adaptive_tolerance(length(y), half)) else 1
    vdpg(y, t, half)
  }
  s_odd <- smooth(odd)
  s_even <- smooth(even)
  k <- seq_along(even)
  predict_even <- (s_odd[k] + c(s_odd[-1], s_odd[length(s_odd)])[k]) / 2
  j <- seq_along(odd)
  predict_odd <- (c(s_even[1], s_even)[j] + c(s_even, s_even[length(s_even)])[j]) / 2
  mean(c((even - predict_even)^2, (odd - predict_odd)^2))
}

widths <- unique(round(2 * 1.4^(0:40)))
widths <- widths[widths <= max(2, n / 4)]
grid <- expand.grid(factor = c(0.5, 0.7, 1, 1.4, 2, 4, Inf), M = widths)
rows <- list()
for (kind in panel_kinds) for (seed in seq_len(seeds)) {
  set.seed(1000 * seed + match(kind, panel_kinds))
  truth <- panel_signal(kind, n)
  x <- truth + panel_noise(kind, n)
  h <- neighbourhood_of(x)
  context <- context_of(x, h)
  table <- t(vapply(seq_len(nrow(grid)), function(g) {
    M <- grid$M[g]
    f <- grid$factor[g]
    t <- if (is.finite(f)) min(1, f * adaptive_tolerance(n, M)) else 1
    windows <- windows_of(x, t, as.integer(M))
    c(mse = mean((vdpg(x, t, M) - truth)^2),
      scores(x, windows),
      oddeven = odd_even(x, M, f),
      package = score_of(context, list(first = windows[, 1],
                                       last = windows[, 2]))[["score"]])
  }, numeric(8)))
  picked <- function(column) table[which.min(table[, column]), "mse"]
  rows[[length(rows) + 1]] <- data.frame(
    series = kind, best = min(table[, "mse"]),
    t(vapply(c("nbr0", "nbr1", "nbr2", "nbr3", "gcv", "oddeven"), picked, 0)),
    adaptive = picked(paste0("nbr", h)), package = picked("package"),
    check.names = FALSE)
}
results <- do.call(rbind, rows)
means <- aggregate(results[-1], list(series = results$series), mean)
ratios <- cbind(means["series"], round(means[, -(1:2)] / means$best, 2))
cat(sprintf("n = %d, %d seeds: MSE of each score's pick over the best in hindsight\n",
            n, seeds))
print(ratios, row.names = FALSE)

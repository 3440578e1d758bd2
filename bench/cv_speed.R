# The cost of the data-driven choice, vdpg(x, "cv", "cv") with its final
# smoothing, in default vdpg() calls on the same series (the two timed in
# one run, each the best of a few repetitions), and the peak memory of one
# choice beyond the input, as a multiple of the input's size (from gc()'s
# maximum of the heap with the input alone held before it). With the
# package installed:
#
#   Rscript bench/cv_speed.R [--n=1e6,1e7] [--kinds=sine,zeros,...] \
#     [--set='cv_smoothing_additions = 2^30']
#
# --set changes tuning constants of R/cv_constants.R for the run, as in
# bench/cv_scores.R, so that a constant's cost is measured by the same
# command as its accuracy.
#
# The series are the kinds below, n values each; the choice's cost is
# bounded by the scoring frame (at most cv_scored_values values scored,
# cv_frame.R) and by the widest half-width tried (cv_widest(),
# cv_candidates.R): the final smoothing at M costs about n (2M - 1)
# additions. Prints one line per series: n, kind, the choice, its time in
# default calls, its peak memory in multiples of the input, and the final
# smoothing alone in default calls.
#
# gc()'s maximum is what the heap held when R last collected, garbage
# included, and on a fresh session R first collects when the vectors
# reach 64 MB, 8 times a million values: at that length a choice whose
# temporaries add up to more than that reads near 6 to 7 times the input
# whatever it holds at once (run with R_VSIZE=8M to see what it holds;
# the times then count more collections).
suppressPackageStartupMessages(library(vdar))
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) strsplit(sub("^[^=]*=", "", hit[[1]]), ",")[[1]] else default
}
ns <- as.numeric(option("n", c("1e6", "1e7")))
setting <- grep("^--set=", args, value = TRUE)
if (length(setting)) {
  for (assignment in strsplit(sub("^--set=", "", setting[[1]]), ";")[[1]]) {
    parts <- strsplit(assignment, "=")[[1]]
    value <- eval(parse(text = paste(parts[-1], collapse = "=")))
    utils::assignInNamespace(trimws(parts[1]), value, "vdar")
  }
}
kinds <- option("kinds", c("sine", "white", "zeros", "jumps", "AR(1) 0.8 steps",
                           "random walk", "t(3)", "ramp"))

series <- function(kind, n) {
  set.seed(1)
  u <- seq_len(n) / n
  switch(kind,
    "sine" = sin(2 * pi * 4 * u) + rnorm(n),
    "white" = rnorm(n),
    "zeros" = numeric(n),
    "jumps" = 4 * ((seq_len(n) %/% 1000) %% 2) + rnorm(n),
    "AR(1) 0.8 steps" = 3 * ((seq_len(n) %/% 5000) %% 2) +
      as.vector(stats::filter(rnorm(n, sd = 0.6), 0.8, method = "recursive")),
    "random walk" = cumsum(rnorm(n, sd = 0.1)) + rnorm(n),
    "t(3)" = sin(2 * pi * u) + rt(n, 3),
    "ramp" = u * 10 + rnorm(n),
    stop("unknown kind ", kind))
}

# The best of `repeats` calls, each timed by Sys.time(), whose clock reads
# microseconds (system.time() reads milliseconds, and a default call on a
# million values takes a few).
best_time <- function(f, repeats) {
  times <- numeric(repeats)
  for (k in seq_len(repeats)) {
    start <- Sys.time()
    f()
    times[k] <- as.double(Sys.time()) - as.double(start)
  }
  min(times)
}

cat(sprintf("%6s %-16s %6s %10s %14s %10s %12s\n", "n", "kind", "M",
            "tolerance", "default calls", "peak / x", "final calls"))
for (n in ns) {
  for (kind in kinds) {
    x <- series(kind, n)
    repeats <- if (n >= 1e7) 1 else 3
    default <- best_time(function() vdpg(x), repeats + 2)
    cv <- best_time(function() vdpg(x, "cv", "cv"), repeats)
    # The peak of one choice, with the input alone held before it.
    gc(reset = TRUE)
    before <- sum(gc()[, 2])
    chosen <- vdpg(x, "cv", "cv")
    peak <- sum(gc()[, 6]) - before
    M <- attr(chosen, "max_half_width")
    tol <- attr(chosen, "tolerance")
    final <- best_time(function() vdpg(x, tol, M), repeats)
    cat(sprintf("%6.0e %-16s %6d %10.3g %14.1f %10.1f %12.1f\n", n, kind, M,
                tol, cv / default, peak / (8 * n / 2^20), final / default))
    rm(chosen)
  }
}

# Speed and memory of vdar against the straightforward methods and against
# the tools an R user would otherwise pick. One command, from the
# repository's root, with the package installed:
#
#   Rscript bench/benchmark.R
#
# Everything runs single-threaded in this one process, so the ratios
# printed compare runs made side by side. Times are medians of repeated
# runs; memory is the peak growth of R's heap during one call (all the
# package's storage comes from R's allocator).

if (!requireNamespace("data.table", quietly = TRUE)) {
  # Debian's prebuilt package where apt is at hand, CRAN otherwise.
  installed <- Sys.which("apt-get") != "" &&
    system("apt-get install -y r-cran-data.table > /dev/null 2>&1") == 0 &&
    requireNamespace("data.table", quietly = TRUE)
  if (!installed) install.packages("data.table", quiet = TRUE)
}
library(vdar)
data.table::setDTthreads(1L)
source(file.path("bench", "build-literal.R"))
build_literal("bench")

native <- function(routine, x, tolerance, m) {
  .Call(routine, x, tolerance, as.integer(m), PACKAGE = "vdar")
}
literal <- function(routine, x, tolerance, m) {
  .Call(paste0("literal_", routine), x, tolerance, as.integer(m),
        PACKAGE = "literal_windows")
}

# Seconds per call: the median of `repeats` timings, each of as many calls
# as fill at least a fifth of a second.
seconds <- function(f, repeats = 5L) {
  calls <- 1L
  while ((elapsed <- system.time(for (i in seq_len(calls)) f())[["elapsed"]]) < 0.2) {
    calls <- calls * 4L
  }
  times <- vapply(seq_len(repeats), function(i) {
    system.time(for (i in seq_len(calls)) f())[["elapsed"]] / calls
  }, numeric(1))
  signif(median(times), 3)
}

peak_mb <- function(f) {
  invisible(gc(reset = TRUE))
  before <- sum(gc()[, 2])
  f()
  after <- sum(gc()[, 6])
  after - before
}

set.seed(1)
series <- function(kind, n) {
  switch(kind,
    smooth = sin(seq_len(n) / 2000) + rnorm(n, sd = 0.05),
    rough = rnorm(n) + rnorm(n) * (runif(n) < 0.01) * 30)
}
# The smooth series keeps most windows at max_half_width; the rough one,
# with its smaller tolerance, keeps them at a few points.
tolerance <- c(smooth = 0.01, rough = 1e-4)

cat("== vdar against the straightforward methods, n = 1e5 ==\n")
rows <- list()
for (kind in c("smooth", "rough")) {
  x <- series(kind, 1e5)
  for (m in c(10, 50, 100)) {
    for (routine in c("vdpg", "vdp2w")) {
      input <- if (routine == "vdp2w") matrix(x) else x
      fast <- function() native(routine, input, tolerance[[kind]], m)
      slow <- function() literal(routine, input, tolerance[[kind]], m)
      stopifnot(identical(fast(), slow()))
      t_fast <- seconds(fast)
      t_slow <- seconds(slow, repeats = 1L)
      rows[[length(rows) + 1]] <- data.frame(
        input = kind, routine = routine, M = m,
        vdar_s = t_fast, literal_s = t_slow,
        speedup = round(t_slow / t_fast, 1),
        vdar_MB = peak_mb(fast), literal_MB = peak_mb(slow))
    }
  }
}
print(do.call(rbind, rows), row.names = FALSE)

cat("\n== vdpg against the usual tools, n = 1e6, one thread ==\n")
rows <- list()
for (kind in c("smooth", "rough")) {
  x <- series(kind, 1e6)
  for (m in c(10, 50, 100)) {
    width <- 2 * m - 1
    t_vdar <- seconds(function() native("vdpg", x, tolerance[[kind]], m))
    t_froll <- seconds(function()
      data.table::frollmean(x, width, align = "center", algo = "exact"))
    t_filter <- seconds(function() stats::filter(x, rep(1 / width, width)))
    t_supsmu <- seconds(function() stats::supsmu(seq_along(x), x), repeats = 3L)
    rows[[length(rows) + 1]] <- data.frame(
      input = kind, M = m, vdpg_s = t_vdar,
      frollmean_exact = round(t_froll / t_vdar, 2),
      stats_filter = round(t_filter / t_vdar, 2),
      supsmu = round(t_supsmu / t_vdar, 2))
  }
}
cat("(the last three columns: that tool's time / vdpg's time)\n")
print(do.call(rbind, rows), row.names = FALSE)

cat("\n== max_half_width = 1e6 on n = 1e4 ==\n")
rows <- list()
for (kind in c("smooth", "rough")) {
  x <- series(kind, 1e4)
  for (routine in c("vdpg", "vdp2w")) {
    input <- if (routine == "vdp2w") matrix(x) else x
    rows[[length(rows) + 1]] <- data.frame(
      input = kind, routine = routine,
      seconds = seconds(function() native(routine, input, tolerance[[kind]], 1e6),
                        repeats = 3L),
      MB = peak_mb(function() native(routine, input, tolerance[[kind]], 1e6)))
  }
}
print(do.call(rbind, rows), row.names = FALSE)

# When smoothing many series in parallel pays: one process against 2 and 4
# local workers, forked (mclapply()), on a PSOCK cluster (parLapply()) and
# through future.apply on multisession workers, for the default smoother
# and tolerance = "cv"; and what a value costs to ship to a worker and back
# against what it costs to smooth. With the package installed (or given
# with --library), from anywhere:
#
#   Rscript bench/parallel.R [--library=DIR] [--series=400] [--length=10000] [--runs=3]
#
# Each time is the median of --runs runs; the one-process and the parallel
# runs alternate, so that the machine's load falls on both alike. Workers
# are started before the clock starts (their start-up is printed apart),
# and each run checks that the results are identical() to lapply()'s,
# names included. Last, the memory that one call needs beyond its series
# (R's own count, gc()'s "max used"), as a multiple of the series' size,
# which bounds the longest series that fits.
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[[1]]) else default
}
library_dir <- option("library", "")
if (nzchar(library_dir)) .libPaths(c(normalizePath(library_dir), .libPaths()))
suppressPackageStartupMessages(library(vdar))
count <- as.integer(option("series", "400"))
n <- as.integer(as.numeric(option("length", "10000")))
runs <- as.integer(option("runs", "3"))
worker_counts <- c(2L, 4L)
has_future <- requireNamespace("future.apply", quietly = TRUE)

set.seed(1)
series <- lapply(seq_len(count), function(i) {
  steps <- rep(rnorm(n %/% 500 + 1, sd = 4), each = 500)[seq_len(n)]
  steps + cumsum(rnorm(n, sd = 0.05)) + rnorm(n)
})
names(series) <- sprintf("s%03d", seq_len(count))
values <- count * n

elapsed <- function(expr) {
  started <- proc.time()[["elapsed"]]
  force(expr)
  proc.time()[["elapsed"]] - started
}

started <- proc.time()[["elapsed"]]
clusters <- lapply(worker_counts, function(w) {
  cluster <- parallel::makePSOCKcluster(w)
  # The workers find vdar where this process found it.
  parallel::clusterCall(cluster, do.call, ".libPaths", list(.libPaths()))
  parallel::clusterCall(cluster, loadNamespace, "vdar")
  cluster
})
names(clusters) <- worker_counts
psock_start <- (proc.time()[["elapsed"]] - started) / length(worker_counts)

# Each method: a function of the workers and the arguments of vdpg().
methods <- list(
  "mclapply (forks)" = function(w, extra) {
    do.call(parallel::mclapply, c(list(series, vdpg), extra, mc.cores = w))
  },
  "parLapply (PSOCK)" = function(w, extra) {
    do.call(parallel::parLapply, c(list(clusters[[as.character(w)]], series, vdar::vdpg), extra))
  }
)
if (has_future) {
  # The plan, set before the clock starts, gives the workers. Given
  # vdar::vdpg itself, future ships the package's internal functions with
  # every chunk as globals (about 0.4 s a chunk here); a small function
  # that calls it ships only itself.
  methods[["future_lapply (multisession)"]] <- function(w, extra) {
    smooth <- function(x) do.call(vdar::vdpg, c(list(x), extra))
    future.apply::future_lapply(series, smooth)
  }
}

settings <- list(default = list(), "tolerance = \"cv\"" = list(tolerance = "cv"))
rows <- list()
for (setting in names(settings)) {
  extra <- settings[[setting]]
  expected <- do.call(lapply, c(list(series, vdpg), extra))
  one <- numeric(0)
  for (method in names(methods)) {
    for (w in worker_counts) {
      if (grepl("future", method)) {
        # Start the multisession workers outside the clock.
        future::plan(future::multisession, workers = w)
        invisible(future::value(future::future(loadNamespace("vdar"))))
      }
      times <- numeric(runs)
      for (r in seq_len(runs)) {
        one <- c(one, elapsed(do.call(lapply, c(list(series, vdpg), extra))))
        result <- NULL
        times[r] <- elapsed(result <- methods[[method]](w, extra))
        if (!identical(result, expected)) stop(method, " on ", w, " workers differs from lapply()")
      }
      rows[[length(rows) + 1]] <- data.frame(smoother = setting, method = method,
                                             workers = w, seconds = median(times))
    }
  }
  rows[[length(rows) + 1]] <- data.frame(smoother = setting, method = "lapply (one process)",
                                         workers = 1L, seconds = median(one))
}
# future_lapply() given vdar::vdpg itself against a small function calling
# it, default smoother, 2 workers: the extra seconds for each chunk.
if (has_future) {
  future::plan(future::multisession, workers = 2)
  invisible(future::value(future::future(loadNamespace("vdar"))))
  direct <- median(replicate(runs, elapsed(future.apply::future_lapply(series, vdar::vdpg))))
  wrapped <- median(replicate(runs, elapsed(
    future.apply::future_lapply(series, function(x) vdar::vdpg(x)))))
  future::plan(future::sequential)
}

# Shipping alone: the series to the workers and back, smoothing nothing.
ship <- sapply(worker_counts, function(w) {
  median(replicate(runs, elapsed(parallel::parLapply(clusters[[as.character(w)]],
                                                     series, identity))))
})
fork_ship <- sapply(worker_counts, function(w) {
  median(replicate(runs, elapsed(parallel::mclapply(series, identity, mc.cores = w))))
})
invisible(lapply(clusters, parallel::stopCluster))

table <- do.call(rbind, rows)
table <- table[order(table$smoother != "default", table$workers > 1), ]
table$speedup <- NA_real_
for (setting in names(settings)) {
  here <- table$smoother == setting
  table$speedup[here] <- table$seconds[here & table$workers == 1] / table$seconds[here]
}
cat(sprintf("%d series of %d values (%.0f values), %d runs each, median seconds\n",
            count, n, values, runs))
cat(sprintf("%s, %d cores; R %s\n\n", R.version$platform, parallel::detectCores(),
            getRversion()))
cat(sprintf("%-20s %-30s %7s %9s %s\n", "smoother", "method", "workers", "seconds",
            "one process / this"))
for (i in seq_len(nrow(table))) {
  cat(sprintf("%-20s %-30s %7d %9.3f %6.2f\n", table$smoother[i], table$method[i],
              table$workers[i], table$seconds[i], table$speedup[i]))
}
one_default <- table$seconds[table$smoother == "default" & table$workers == 1]
one_cv <- table$seconds[table$smoother != "default" & table$workers == 1]
cat("\nnanoseconds per value\n")
cat(sprintf("  smoothing, default:           %6.1f\n", 1e9 * one_default / values))
cat(sprintf("  smoothing, tolerance = \"cv\":  %6.1f\n", 1e9 * one_cv / values))
for (i in seq_along(worker_counts)) {
  cat(sprintf("  to %d PSOCK workers and back:  %6.1f   (forked: results back only, %5.1f)\n",
              worker_counts[i], 1e9 * ship[i] / values, 1e9 * fork_ship[i] / values))
}
cat(sprintf("\nstarting a PSOCK cluster: %.2f s\n", psock_start))
if (has_future) {
  cat(sprintf("future_lapply(series, vdar::vdpg) on 2 workers: %.3f s, with function(x) vdar::vdpg(x): %.3f s (%.2f s more a chunk)\n",
              direct, wrapped, (direct - wrapped) / 2))
}

# The peak of R's memory during one call, above what was in use before it,
# for a series of a million values.
long <- cumsum(rnorm(1e6))
peak_beyond <- function(...) {
  invisible(gc(reset = TRUE))
  before <- sum(gc()[, 2])
  smoothed <- vdpg(long, ...)
  peak <- sum(gc()[, 6]) - before
  rm(smoothed)
  peak / (as.numeric(object.size(long)) / 2^20)
}
cat(sprintf("memory beyond a series of 1e6 values during vdpg(), in sizes of the series: default %.1f, tolerance = \"cv\" %.1f\n",
            peak_beyond(), peak_beyond(tolerance = "cv")))

# Small windows (max_half_width 2 to 20) against their floor, at n = 1e6,
# on a random walk, white noise and a ramp at the tie tolerance: the core
# built from this tree, and from a second tree given as its argument (for
# before and after in one run), each call timed in turn, round after
# round, keeping its fastest. From the repository's root:
#
#   Rscript bench/small_windows.R [other-tree]
#
# (about 3 minutes). On a busy machine many short rounds find its quiet
# spells better than a few long ones:
#
#   VDAR_ROUNDS=25 VDAR_BATCH_SECONDS=0.003 Rscript bench/small_windows.R
#
# VDAR_KINDS (walk,noise,ramp) and VDAR_MS (2:20, an R expression) choose
# the rows; VDAR_DEFINES the build-time switches of both builds. Needs the
# package installed (for its final windows) and a compiler.
#
# The floor is that of bench/benchmark.R: the energy, one in-order chain
# at the latency of one addition; a copy of the series into a fresh vector
# (the read, the write and the result's allocation and first touch, which
# are the floor itself); and the final windows' in-order additions at the
# rate of independent sums in the widest lanes.
root <- normalizePath(".")
other <- commandArgs(trailingOnly = TRUE)[1]
source(file.path(root, "bench", "core_library.R"))
# VDAR_DEFINES: build-time switches for both builds (for instance
# -DVDAR_PORTABLE_ONLY), as bench/core_library.R takes them.
defines <- strsplit(Sys.getenv("VDAR_DEFINES", ""), " ")[[1]]
defines <- defines[nzchar(defines)]
build_core_library(root, "vdar_small", defines)
if (!is.na(other)) build_core_library(normalizePath(other), "vdar_other", defines)
call_in <- function(library, routine, ...) {
  .Call(paste0("bench_", routine), ..., PACKAGE = library)
}
elapsed <- function(f, calls) {
  start <- Sys.time()
  for (i in seq_len(calls)) f()
  as.double(Sys.time() - start, units = "secs") / calls
}
round_robin <- function(calls, rounds) {
  best <- vapply(calls, function(f) elapsed(f, 1L), numeric(1))
  batch <- pmax(1, ceiling(as.double(Sys.getenv("VDAR_BATCH_SECONDS", "0.03")) / best))
  for (r in seq_len(rounds)) {
    for (k in seq_along(calls)) {
      best[k] <- min(best[k], elapsed(calls[[k]], batch[k]))
    }
  }
  best
}
n <- 1e6
set.seed(4)
series <- list(walk = cumsum(rnorm(n)), noise = rnorm(n),
               ramp = as.double(seq_len(n)))
tie_tolerance <- function(m) 2 * (m - 1) / (n - 1)
small_m <- eval(parse(text = Sys.getenv("VDAR_MS", "2:20")))
rate_data <- runif(2048)
rate_repeats <- 1e4L
series_windows <- getFromNamespace("series_windows", "vdar")
rounds <- as.integer(Sys.getenv("VDAR_ROUNDS", "5"))
kinds <- strsplit(Sys.getenv("VDAR_KINDS", "walk,noise,ramp"), ",")[[1]]
for (kind in kinds) {
  x <- series[[kind]]
  libraries <- c("vdar_small", if (!is.na(other)) "vdar_other")
  vdpg_calls <- unlist(lapply(libraries, function(library) {
    lapply(small_m, function(m) {
      tolerance <- tie_tolerance(m)
      function() call_in(library, "vdpg", x, tolerance, m, FALSE)
    })
  }))
  for (m in small_m) {
    a <- call_in("vdar_small", "vdpg", x, tie_tolerance(m), m, FALSE)
    if (!is.na(other)) {
      b <- call_in("vdar_other", "vdpg", x, tie_tolerance(m), m, FALSE)
      if (!identical(a, b)) stop("the two trees differ at M = ", m)
    }
  }
  calls <- c(list(function() call_in("vdar_small", "read_write", x),
                  function() call_in("vdar_small", "one_chain", rate_data,
                                     rate_repeats),
                  function() call_in("vdar_small", "widest_chains",
                                     rate_data, rate_repeats)),
             vdpg_calls)
  best <- round_robin(calls, rounds)
  additions <- length(rate_data) * rate_repeats
  read_write_ns <- best[[1]] * 1e9 / n
  energy_ns <- (n - 1) / n / (additions / best[[2]] / 1e9)
  widest_rate <- additions / best[[3]] / 1e9
  lengths <- vapply(small_m, function(m) {
    w <- series_windows(x, tie_tolerance(m), m)
    sum(as.double(w[, 2] - w[, 1] + 1)) / n
  }, numeric(1))
  floor_ns <- energy_ns + read_write_ns + lengths / widest_rate
  ns <- matrix(best[-(1:3)] * 1e9 / n, ncol = length(libraries))
  table <- data.frame(M = small_m, floor_ns = signif(floor_ns, 3),
                      ns = signif(ns[, 1], 3),
                      "x floor" = signif(ns[, 1] / floor_ns, 3),
                      "step" = c(NA, signif(ns[-1, 1] / ns[-nrow(ns), 1], 3)),
                      check.names = FALSE)
  if (!is.na(other)) {
    table$other_ns <- signif(ns[, 2], 3)
    table[["other x floor"]] <- signif(ns[, 2] / floor_ns, 3)
    table[["this/other"]] <- signif(ns[, 1] / ns[, 2], 3)
  }
  cat(sprintf("\n%s: energy %.2f, read/write %.2f ns a value\n", kind,
              energy_ns, read_write_ns))
  print(table, row.names = FALSE)
}

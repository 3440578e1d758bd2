# The router's table (src/path_router.cpp) measured again: each path
# against the core built with that path forced off (the build-time switches
# of src/path_router.cpp), on both sides of its condition, every variant of
# a row called in turn, round after round, in this one process, each
# keeping its fastest. One command, from the repository's root:
#
#   Rscript bench/paths.R            # ~3 minutes
#   Rscript bench/paths.R --quick    # fewer rounds
#
# Prints, per row, ns per element of the path the router takes
# (`chosen`) and of the variant with it forced off (`forced`), and their
# ratio forced/chosen: above 1 where the router's choice pays. The results
# of every variant are checked to be identical. Needs a compiler; installs
# nothing (the variants are built into temporary directories).

quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
root <- normalizePath(".")
if (!file.exists(file.path(root, "bench", "paths.R"))) {
  stop("run from the repository's root: Rscript bench/paths.R", call. = FALSE)
}
source(file.path(root, "bench", "core_library.R"))

variants <- list(
  chosen = character(0),
  chains = "-DVDAR_FORCE_SEARCH_CHAINS",
  independent = "-DVDAR_FORCE_SEARCH_INDEPENDENT",
  no_exact_prefix = "-DVDAR_FORCE_NO_EXACT_PREFIX",
  no_compensation = "-DVDAR_FORCE_NO_COMPENSATION",
  compensated = "-DVDAR_FORCE_COMPENSATED",
  groups = "-DVDAR_FORCE_MEANS_GROUPS",
  stencil = "-DVDAR_FORCE_MEANS_STENCIL",
  no_short_means = "-DVDAR_FORCE_NO_SHORT_MEANS",
  portable = "-DVDAR_PORTABLE_ONLY",
  no_avx512 = "-DVDAR_NO_AVX512",
  clipped_in_order = "-DVDAR_FORCE_CLIPPED_IN_ORDER",
  no_start_chains = "-DVDAR_FORCE_NO_START_CHAINS",
  # The start chains' rows for AVX2's lanes and the portable ones, where
  # the processor has more.
  avx2_lanes = "-DVDAR_NO_AVX512",
  avx2_no_start_chains = c("-DVDAR_NO_AVX512", "-DVDAR_FORCE_NO_START_CHAINS"),
  portable_no_start_chains =
    c("-DVDAR_PORTABLE_ONLY", "-DVDAR_FORCE_NO_START_CHAINS"),
  no_kept_chunks = "-DVDAR_FORCE_NO_KEPT_CHUNKS",
  no_compensated_bound = "-DVDAR_FORCE_NO_COMPENSATED_BOUND",
  # The long fresh sums' lanes, where the fresh sums are the work: without
  # compensated prefixes, with and without the lanes.
  no_compensation_no_lanes =
    c("-DVDAR_FORCE_NO_COMPENSATION", "-DVDAR_FORCE_NO_LONG_WINDOW_LANES"))
message("building ", length(variants), " variants of the core")
built <- parallel::mclapply(names(variants), function(v) {
  build_core_library(root, paste0("vdar_path_", v), variants[[v]], load = FALSE)
}, mc.cores = min(length(variants), max(1, parallel::detectCores() - 1)))
for (file in built) dyn.load(file)
call_variant <- function(variant, routine, x, tolerance, m) {
  .Call(paste0("bench_", routine), x, tolerance, as.integer(m), FALSE,
        PACKAGE = paste0("vdar_path_", variant))
}

elapsed <- function(f, calls = 1L) {
  start <- Sys.time()
  for (i in seq_len(calls)) f()
  as.double(Sys.time() - start, units = "secs") / calls
}
fastest_in_turn <- function(calls, rounds) {
  best <- vapply(calls, function(f) elapsed(f), numeric(1))
  batch <- pmax(1, ceiling(0.2 / best))
  for (r in seq_len(rounds)) {
    for (k in seq_along(calls)) {
      best[k] <- min(best[k], elapsed(calls[[k]], batch[k]))
    }
  }
  best
}

tie_tolerance <- function(n, m) 2 * (m - 1) / (n - 1)
# vdar's default tolerance (adaptive_tolerance()), written out.
default_tolerance <- function(n, m) {
  widest <- 2 * (m - 1)
  room <- 1 + 2 / sqrt(m - 1)
  min(1, room * widest / (n - 1 + (room - 1) * widest))
}
set.seed(5)
n <- 1e6
walk <- cumsum(rnorm(n))
ramp <- as.double(seq_len(n))
wide_n <- 4e6
wave <- sin(seq_len(wide_n) / (wide_n / 20)) + rnorm(wide_n)

# path, the variant with it forced off, the routine, the series, the Ms,
# the tolerance, and the variant it is measured in (the chosen paths where
# not given).
rows <- list(
  list("search direct", "chains", "vdp2w", "walk", c(2, 3, 4, 5, 6, 7), "tie",
       "no_start_chains"),
  list("search direct", "chains", "vdpg", "walk", c(2, 3, 4, 5, 6, 7), "tie",
       "no_start_chains"),
  # With the start chains forced off, the direct search runs to M = 6
  # with AVX-512.
  list("search direct", "independent", "vdpg", "walk", c(4, 5, 6, 7), "tie",
       "no_start_chains"),
  list("search direct", "independent", "vdpg", "ramp", c(4, 5, 6, 7), "tie",
       "no_start_chains"),
  # The start chains against the search the router took before them, in
  # each lane width.
  list("search start chains", "no_start_chains", "vdpg", "walk",
       c(4, 5, 7, 10, 16, 20, 21), "tie"),
  list("search start chains", "no_start_chains", "vdpg", "ramp",
       c(5, 7, 10, 16, 20), "tie"),
  list("search start chains", "no_start_chains", "vdp2w", "walk",
       c(5, 10, 20), "tie"),
  list("search start chains (AVX2)", "avx2_no_start_chains", "vdpg", "walk",
       c(5, 7, 11, 12), "tie", "avx2_lanes"),
  list("search start chains (AVX2)", "avx2_no_start_chains", "vdpg", "ramp",
       c(5, 11), "tie", "avx2_lanes"),
  list("search start chains (portable)", "portable_no_start_chains", "vdpg",
       "walk", c(5, 6, 7), "tie", "portable"),
  list("search independent", "chains", "vdp2w", "walk", c(5, 7, 10, 16, 17), "tie",
       "no_start_chains"),
  list("search independent", "chains", "vdpg", "walk", c(5, 7, 10, 16, 17), "tie",
       "no_start_chains"),
  list("search chains", "independent", "vdp2w", "walk", c(17, 32), "tie"),
  list("filter exact prefix", "no_exact_prefix", "vdp2w", "ramp", c(10, 100), "tie"),
  list("filter exact prefix", "no_exact_prefix", "vdpg", "ramp", c(10, 100), "tie"),
  list("filter compensated", "no_compensation", "vdp2w", "wave",
       c(4096, 8191, 8192, 16384, 65536), "quarter"),
  list("filter plain", "compensated", "vdp2w", "wave", c(1000, 4096, 8191), "quarter"),
  list("means short", "no_short_means", "vdpg", "walk", c(3, 4, 5, 8, 12, 13, 20, 21), "tie"),
  list("means short", "no_short_means", "vdpg", "ramp", c(3, 4, 5, 8, 12, 13, 20, 21), "tie"),
  list("means stencil", "groups", "vdpg", "walk", c(16, 100, 1000), "tie"),
  list("means groups", "stencil", "vdpg", "walk", c(16, 100), "short"),
  list("means AVX-512", "no_avx512", "vdpg", "walk", c(10, 20, 50, 100, 1000), "tie"),
  list("means AVX-512", "no_avx512", "vdpg", "walk", c(100, 1000), "short"),
  list("lanes AVX-512 (direct, narrow, trimming)", "no_avx512", "vdpg", "walk",
       c(2, 3, 4), "tie"),
  list("lanes AVX2", "portable", "vdpg", "walk", c(2, 10, 100, 1000), "tie"),
  list("lanes AVX2", "portable", "vdp2w", "walk", c(10, 100), "tie"),
  list("fresh AVX2 lanes (long)", "no_compensation_no_lanes", "vdp2w", "wave",
       c(16384, 65536), "quarter", "no_compensation"),
  list("search clipped chains", "clipped_in_order", "vdp2w", "wave",
       c(8191, 8192, 262144, wide_n), "quarter"),
  list("fresh kept chunk totals", "no_kept_chunks", "vdp2w", "wave",
       c(8192, 1e6, wide_n), "quarter"),
  list("filter compensated bound", "no_compensated_bound", "vdp2w", "wave",
       c(8192, 262144, 1e6, wide_n), "quarter"))
# Where the processor has no AVX-512 the two builds are one: say so.
if (!any(grepl("avx512f", readLines("/proc/cpuinfo", warn = FALSE)))) {
  message("no AVX-512 here: its rows compare the AVX2 path with itself")
}

table <- list()
for (row in rows) {
  for (m in row[[5]]) {
    x <- switch(row[[4]], walk = walk, ramp = ramp, wave = wave)
    # "short": a series below the stencil's 64 M values per unit of M.
    if (row[[6]] == "short") x <- x[seq_len(32 * m)]
    len <- length(x)
    tolerance <- switch(row[[6]], tie = , short = tie_tolerance(len, m),
                        quarter = 0.25 * default_tolerance(len, m))
    base <- if (length(row) >= 7) row[[7]] else "chosen"
    calls <- list(
      chosen = function() call_variant(base, row[[3]], x, tolerance, m),
      forced = function() call_variant(row[[2]], row[[3]], x, tolerance, m))
    stopifnot(identical(calls$chosen(), calls$forced()))
    best <- fastest_in_turn(calls, rounds = if (quick) 2L else 4L)
    table[[length(table) + 1]] <- data.frame(
      path = row[[1]], routine = row[[3]], series = row[[4]], n = len, M = m,
      chosen_in = base,
      chosen_ns = signif(best[[1]] * 1e9 / len, 3),
      forced_off = row[[2]],
      forced_ns = signif(best[[2]] * 1e9 / len, 3),
      "forced/chosen" = round(best[[2]] / best[[1]], 2),
      check.names = FALSE)
  }
}
options(width = 200)
cpu <- grep("^model name", readLines("/proc/cpuinfo", warn = FALSE), value = TRUE)
if (length(cpu)) cat("CPU:", sub(".*: ", "", cpu[1]), "\n")
cat("AVX-512F:", any(grepl("avx512f", readLines("/proc/cpuinfo", warn = FALSE))), "\n")
print(do.call(rbind, table), row.names = FALSE)
cat("(walk: a random walk at tolerance 2(M-1)/(n-1); ramp: 1:n there, every",
    "test a tie; wave: sin + noise at a quarter of the default tolerance;",
    "short: 32 M values)\n")

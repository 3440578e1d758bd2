# vdp2w's cost per value at wide windows over its cost at M = 1000 on the
# same series, for the core of this tree, measured in one process. From the
# repository's root:
#
#   Rscript bench/wide_windows.R            # n = 1e6
#   Rscript bench/wide_windows.R --n=1e7    # and n = 1e7 (a few minutes)
#   Rscript bench/wide_windows.R --define=-DVDAR_FORCE_... (a second build,
#                                            timed against the first)
#   Rscript bench/wide_windows.R --against=DIR   (the second build from the
#                                            tree at DIR, git archive of an
#                                            older commit, say)
#
# Series: random walk, white noise and a sine plus noise at a quarter of the
# default tolerance, the ramp at the tie tolerance 2(M - 1)/(n - 1). Each
# build's maps are checked to be identical.
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit) else default
}
lengths <- as.numeric(strsplit(option("n", "1e6"), ",")[[1]])
define <- option("define", "")
against <- option("against", "")
only_m <- option("m", "")
root <- normalizePath(".")
source(file.path(root, "bench", "core_library.R"))
source(file.path(root, "R", "defaults.R"))
builds <- list(chosen = character(0))
if (nzchar(define)) builds$forced <- strsplit(define, ",")[[1]]
if (nzchar(against)) builds$forced <- character(0)
for (b in names(builds)) {
  tree <- if (b == "forced" && nzchar(against)) normalizePath(against) else root
  build_core_library(tree, paste0("vdar_wide_", b), builds[[b]])
}
map <- function(b, column, tolerance, m) {
  .Call("bench_vdp2w", column, tolerance, as.integer(m), FALSE,
        PACKAGE = paste0("vdar_wide_", b))
}
elapsed <- function(f) {
  start <- Sys.time()
  f()
  as.double(Sys.time() - start, units = "secs")
}
# The fastest of calls taking about a second in all (at least three).
best_of <- function(f) {
  first <- elapsed(f)
  if (first > 2) return(first)
  rounds <- max(2, min(50, ceiling(1 / first)))
  min(first, vapply(seq_len(rounds), function(r) elapsed(f), numeric(1)))
}
rows <- list()
# One call of each build first, so that the first row is not the one that
# pays for the process's first touch of its memory.
warm <- matrix(rnorm(1e6))
for (b in names(builds)) for (r in 1:100) map(b, warm, 0.01, 1000L)
for (n in lengths) {
  set.seed(6)
  series <- list(walk = cumsum(rnorm(n)), noise = rnorm(n),
                 sine = sin(seq_len(n) / (n / 20)) + rnorm(n),
                 ramp = as.double(seq_len(n)))
  ms <- c(1000, 8192, 65536, 131072, 2^18, 2^19, 1e6, 3e6, n)
  if (nzchar(only_m)) ms <- c(1000, as.numeric(strsplit(only_m, ",")[[1]]))
  ms <- as.integer(unique(ms[ms <= n]))
  for (kind in names(series)) {
    column <- matrix(series[[kind]])
    at_1000 <- list()
    for (m in ms) {
      tolerance <- if (kind == "ramp") 2 * (m - 1) / (n - 1) else
        0.25 * default_tolerance(n, m)
      results <- lapply(names(builds), function(b) map(b, column, tolerance, m))
      if (length(results) > 1 && !identical(results[[1]], results[[2]])) {
        stop("the builds' maps differ at ", kind, " M = ", m, call. = FALSE)
      }
      t <- vapply(names(builds), function(b) {
        best_of(function() map(b, column, tolerance, m))
      }, numeric(1))
      if (m == 1000) at_1000 <- t
      row <- data.frame(n = n, series = kind, M = m)
      for (b in names(builds)) {
        row[[paste0(b, "_ns")]] <- signif(t[[b]] * 1e9 / n, 3)
        row[[paste0(b, "/M=1000")]] <- round(t[[b]] / at_1000[[b]], 2)
      }
      if (length(builds) > 1) row[["forced/chosen"]] <- round(t[[2]] / t[[1]], 2)
      rows[[length(rows) + 1]] <- row
      print(row, row.names = FALSE)
    }
  }
}
cat("\n")
options(width = 200)
print(do.call(rbind, rows), row.names = FALSE)

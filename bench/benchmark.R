# Speed and memory of vdar against the straightforward (literal) methods,
# against the rolling means and smoothers an R user would otherwise pick,
# and against the machine's own rate of additions. One command, from the
# repository's root, with the package installed:
#
#   Rscript bench/benchmark.R            # the whole benchmark, 15-20 min
#   Rscript bench/benchmark.R --quick    # n up to 1e6, fewer cases, ~3 min
#
# It shows, among the rest: the cost per value against max_half_width from
# 2 to n (n = 1e6 and 1e7; 1e6 only with --quick); the AVX-512, AVX2 and
# portable builds side by side; small windows (M = 2 to 20) against their
# floor; and the router's table of paths (remeasured by bench/paths.R in
# the whole run).
#
# Everything runs single-threaded in this one process (data.table is set
# to one thread; the other tools have none), so every ratio printed
# compares runs made side by side on the same machine state; the router's
# table alone is measured in a process of its own (bench/paths.R), whose
# ratios compare its own variants side by side. A time is the
# fastest of a few runs (other processes can only slow a run down); calls
# shorter than 20 ms are timed in batches. Memory is the peak growth of
# R's heap during one call: all of the package's storage comes from R.
#
# Needs the packages data.table and RcppRoll, and a compiler (the literal
# methods and three more builds of the core, dispatching, without AVX-512
# and portable, are compiled here, into temporary directories). It
# installs nothing.

started <- Sys.time()
quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
root <- normalizePath(".")
if (!file.exists(file.path(root, "bench", "benchmark.R"))) {
  stop("run the benchmark from the repository's root: ",
       "Rscript bench/benchmark.R", call. = FALSE)
}
needed <- c("vdar", "data.table", "RcppRoll")
missing <- needed[!vapply(needed, requireNamespace, logical(1),
                          quietly = TRUE)]
if (length(missing)) {
  from_cran <- setdiff(missing, "vdar")
  listed <- if (length(missing) == 1) missing else
    paste(paste(missing[-length(missing)], collapse = ", "), "and",
          missing[length(missing)])
  stop("the benchmark needs ", listed, ", not installed here; install ",
       if (length(missing) == 1) "it" else "them", " first:",
       if ("vdar" %in% missing)
         "\n  R CMD INSTALL .    (vdar, from the repository's root)",
       if (length(from_cran))
         paste0("\n  install.packages(", deparse(from_cran), ")"),
       call. = FALSE)
}
library(vdar)
data.table::setDTthreads(1L)
options(width = 200)
adaptive_tolerance <- getFromNamespace("adaptive_tolerance", "vdar")

# ---------------------------------------------------------------------------
# Libraries built for the benchmark

# The literal methods: every tested window summed afresh.
source(file.path(root, "tests", "reference", "build-reference.R"))
build_reference(root)
literal <- function(routine, x, tolerance, m) {
  .Call(paste0("literal_", routine), x, tolerance, as.integer(m),
        PACKAGE = "literal_windows")
}

source(file.path(root, "bench", "core_library.R"))
compile_line <- build_core_library(root)
bench <- function(routine, ...) {
  .Call(paste0("bench_", routine), ..., PACKAGE = "vdar_bench")
}
# The same core built for processors without AVX2 (the portable path of
# every step, as tools/Makevars.portable builds the package).
build_core_library(root, "vdar_bench_portable", "-DVDAR_PORTABLE_ONLY")
bench_portable <- function(routine, ...) {
  .Call(paste0("bench_", routine), ..., PACKAGE = "vdar_bench_portable")
}
# And for processors with AVX2 but not AVX-512 (the means in AVX2's lanes).
build_core_library(root, "vdar_bench_no_avx512", "-DVDAR_NO_AVX512")
bench_no_avx512 <- function(routine, ...) {
  .Call(paste0("bench_", routine), ..., PACKAGE = "vdar_bench_no_avx512")
}
has_avx512 <- file.exists("/proc/cpuinfo") &&
  any(grepl("avx512f", readLines("/proc/cpuinfo", warn = FALSE)))

# ---------------------------------------------------------------------------
# Timing and memory

elapsed <- function(f, calls = 1L) {
  start <- Sys.time()
  for (i in seq_len(calls)) f()
  as.double(Sys.time() - start, units = "secs") / calls
}

# Seconds per call: the fastest of 3 runs (1 run from a second up, 5
# batches of at least 20 ms under 20 ms). The first run's result is kept
# as the attribute "value", so that a slow method need not run again to
# be checked.
seconds <- function(f) {
  start <- Sys.time()
  value <- f()
  first <- as.double(Sys.time() - start, units = "secs")
  best <- if (first >= 1) {
    first
  } else if (first >= 0.02) {
    min(first, elapsed(f), elapsed(f))
  } else {
    calls <- ceiling(0.02 / max(first, 1e-6))
    min(vapply(1:5, function(r) elapsed(f, calls), numeric(1)))
  }
  structure(best, value = value)
}

# Peak growth of R's heap, in MB, during one call of f.
peak_mb <- function(f) {
  before <- sum(gc(reset = TRUE)[, 2])
  f()
  sum(gc()[, 6]) - before
}

show <- function(title, rows, note = NULL) {
  cat("\n==", title, "==\n")
  if (!is.null(note)) cat(note, sep = "\n")
  print(do.call(rbind, rows), row.names = FALSE)
}
ratio <- function(a, b) signif(a / b, 3)
ms <- function(s) signif(s * 1e3, 3)
per_element <- function(s, n) signif(s * 1e9 / n, 3)

cat("vdar benchmark", if (quick) "(--quick)", "\n")
cat(R.version.string, "; vdar", format(packageVersion("vdar")),
    "; data.table", format(packageVersion("data.table")),
    "; RcppRoll", format(packageVersion("RcppRoll")), "\n")
cpu <- grep("^model name", readLines("/proc/cpuinfo", warn = FALSE),
            value = TRUE)
if (length(cpu)) cat("CPU:", sub(".*: ", "", cpu[1]), "\n")
cat("core rebuilt for the poll and rate measurements with:\n  ",
    compile_line, "\n")

# ---------------------------------------------------------------------------
# The machine's rate of additions, on 2048 doubles that stay in the level-1
# cache: sixteen independent in-order sums in two-lane vectors, as the
# package's flags allow (the rate the floor below uses), and one in-order
# chain (the latency of one addition, which bounds a single running sum).
rate_data <- runif(2048)
rate_repeats <- 1e4L
additions <- length(rate_data) * rate_repeats
adds_per_ns_lanes <- additions /
  seconds(function() bench("sixteen_chains", rate_data, rate_repeats)) / 1e9
adds_per_ns_chain <- additions /
  seconds(function() bench("one_chain", rate_data, rate_repeats)) / 1e9
# The same in the widest lanes the processor has (eight of AVX-512, four
# of AVX2): the vector rate the floor of small windows below uses.
widest <- seconds(function() bench("widest_chains", rate_data, rate_repeats))
widest_lanes <- attr(widest, "value")[[2]]
adds_per_ns_widest <- as.double(additions / widest / 1e9)
cat(sprintf(paste0("\nadditions per ns: %.2f in sixteen independent ",
                   "in-order sums, %.2f in %d (%d-lane vectors), %.2f in ",
                   "one in-order sum\n"),
            adds_per_ns_lanes, adds_per_ns_widest, 8L * widest_lanes,
            widest_lanes, adds_per_ns_chain))

# ---------------------------------------------------------------------------
# What the exact definition adds, counted from the pre-trim half-widths h
# (the map of vdp2w, which equals vdpg's first step). Counts are of double
# additions only (each energy term also costs a subtraction and a product).
# Window of centre i, half-width w: min(i, w - 1) + min(n - 1 - i, w - 1)
# energy terms.

# sum over j = 2..t of min(a, j - 1), elementwise.
clipped_sum <- function(a, t) {
  k <- t - 1
  s <- pmin(k, a)
  s * (s + 1) / 2 + a * (k - s)
}

# vdpg's final windows, 0-based, from the package's own steps (those of
# vdpg_windows()): peaks trimmed, then each side widened along its run of
# strictly growing half-widths.
series_windows <- getFromNamespace("series_windows", "vdar")
final_windows <- function(x, tolerance, m) {
  windows <- series_windows(x, tolerance, m)
  list(lo = windows[, 1] - 1L, hi = windows[, 2] - 1L)
}

addition_counts <- function(x, h, m, tolerance) {
  n <- length(x)
  # Sums over the centres of per-centre counts, which depend on h and on
  # the room a (left) and b (right) the centre has. Windows of half-width w
  # hold min(a, w - 1) + min(b, w - 1) energy terms; no window of half-width
  # <= M is clipped at centres with M of room on both sides, so those are
  # counted from h's histogram.
  counts <- function(a, b, h, weight) {
    terms <- function(w) pmin(a, w - 1) + pmin(b, w - 1)
    up_to <- function(t) clipped_sum(a, t) + clipped_sum(b, t)
    c(
      # The search: the two windows that fix h, half-width h (when h >= 2)
      # passing and h + 1 (when h < M) failing, each summed once. A prefix
      # filter may settle some of them for less; none can be skipped.
      search = sum(weight * ((h >= 2) * terms(h) + (h < m) * terms(h + 1))),
      # The literal search: half-widths 2, 3, ... up to the first failure.
      literal_search = sum(weight * up_to(pmin(h + 1, m))),
      # The literal map: half-widths M, M - 1, ... down to the first pass.
      literal_map = sum(weight * (up_to(m) - up_to(pmax(h, 2) - 1))))
  }
  edge <- unique(c(seq_len(min(n, m)), seq.int(max(1, n - m + 1), n)))
  inner <- tabulate(h[-edge], nbins = m)
  search <- counts(edge - 1, n - edge, h[edge], 1) +
    counts(m, m, seq_len(m), inner)
  windows <- final_windows(x, tolerance, m)
  # The means: every element of every final window, added once.
  lengths <- tabulate(windows$hi - windows$lo + 1L)
  c(list(windows = windows, means = sum(as.double(lengths) * seq_along(lengths))),
    as.list(search))
}

# ---------------------------------------------------------------------------
# The table: vdpg and vdp2w (native calls) beside the rolling means, the
# running median, supsmu and the literal methods, on the same largest
# window 2M - 1.

make_series <- function(kind, n) {
  i <- seq_len(n)
  switch(kind,
    "white noise" = rnorm(n),
    "random walk" = cumsum(rnorm(n)),
    "smooth" = sin(2 * pi * i / 4000) + 0.3 * sin(2 * pi * i / 650))
}
kinds <- c("white noise", "random walk", "smooth")
series_lengths <- if (quick) c(1e4, 1e6) else c(1e4, 1e6, 1e7)
half_widths <- if (quick) c(2, 10, 100) else c(2, 5, 10, 30, 100, 1000)

# A tool runs at a length only when its time at the previous length, scaled
# by the length, stays within this; a literal method only when its count of
# additions does (about 1.3 ns each, one chain).
tool_budget_s <- 4
literal_budget_additions <- 2e9
check_budget_additions <- 1e9

tool_times <- list()
timed_tool <- function(tool, kind, m, n, f) {
  key <- paste(tool, kind, m)
  previous <- tool_times[[key]]
  if (!is.null(previous) &&
      (is.na(previous$s) || previous$s * n / previous$n > tool_budget_s)) {
    s <- NA_real_
  } else {
    s <- as.double(seconds(f))
  }
  tool_times[[key]] <<- list(n = n, s = s)
  s
}

tool_rows <- list()
ratio_rows <- list()
count_rows <- list()
set.seed(1)
for (n in series_lengths) {
  for (kind in kinds) {
    message(sprintf("table: n = %g, %s", n, kind))
    x <- make_series(kind, n)
    column <- matrix(x)
    t_supsmu <- timed_tool("supsmu", kind, 0, n,
                           function() stats::supsmu(seq_along(x), x))
    for (m in as.integer(half_widths)) {
      width <- 2L * m - 1L
      tools <- c(
        frollmean = timed_tool("frollmean", kind, m, n, function()
          data.table::frollmean(x, width, align = "center")),
        exact = timed_tool("exact", kind, m, n, function()
          data.table::frollmean(x, width, align = "center", algo = "exact")),
        roll_mean = timed_tool("roll_mean", kind, m, n, function()
          RcppRoll::roll_mean(x, width)),
        filter = timed_tool("filter", kind, m, n, function()
          stats::filter(x, rep(1 / width, width))),
        runmed = timed_tool("runmed", kind, m, n, function()
          runmed(x, width)),
        supsmu = t_supsmu)
      tool_rows[[length(tool_rows) + 1]] <- data.frame(
        series = kind, n = n, M = m, t(ms(tools)), check.names = FALSE)

      for (tolerance_kind in c("2(M-1)/(n-1)", "default")) {
        tolerance <- if (tolerance_kind == "default") {
          adaptive_tolerance(n, m)
        } else {
          2 * (m - 1) / (n - 1)
        }
        t_vdpg <- seconds(function()
          .Call("vdpg", x, tolerance, m, PACKAGE = "vdar"))
        t_vdp2w <- seconds(function()
          .Call("vdp2w", column, tolerance, m, PACKAGE = "vdar"))
        smoothed <- attr(t_vdpg, "value")
        widths <- attr(t_vdp2w, "value")
        h <- as.vector(widths)
        counts <- addition_counts(x, h, m, tolerance)

        checked <- counts$means <= check_budget_additions
        if (checked && !identical(
              bench("window_means", x, counts$windows$lo, counts$windows$hi),
              smoothed)) {
          stop("the windows counted are not the ones vdpg averaged (", kind,
               ", n = ", n, ", M = ", m, ")", call. = FALSE)
        }
        t_literal_vdpg <- t_literal_vdp2w <- NA_real_
        if (counts$literal_search + counts$means <= literal_budget_additions) {
          t_literal_vdpg <- seconds(function()
            literal("vdpg", x, tolerance, m))
          stopifnot(identical(attr(t_literal_vdpg, "value"), smoothed))
        }
        if (counts$literal_map <= literal_budget_additions) {
          t_literal_vdp2w <- seconds(function()
            literal("vdp2w", column, tolerance, m))
          stopifnot(identical(attr(t_literal_vdp2w, "value"), widths))
        }

        case <- data.frame(series = kind, n = n, M = m,
                           tolerance = tolerance_kind)
        ratio_rows[[length(ratio_rows) + 1]] <- data.frame(
          case,
          vdpg_ms = ms(t_vdpg), vdpg_ns = per_element(t_vdpg, n),
          vdp2w_ms = ms(t_vdp2w), vdp2w_ns = per_element(t_vdp2w, n),
          t(ratio(as.double(t_vdpg), tools)),
          literal = ratio(as.double(t_vdpg), as.double(t_literal_vdpg)),
          "vdp2w/frollmean" = ratio(as.double(t_vdp2w), tools[["frollmean"]]),
          "vdp2w/literal" = ratio(as.double(t_vdp2w),
                                  as.double(t_literal_vdp2w)),
          check.names = FALSE)
        exact_additions <- (n - 1) + counts$search + counts$means
        count_rows[[length(count_rows) + 1]] <- data.frame(
          case, mean_h = round(mean(h), 1),
          means = round(counts$means / n, 1),
          search = round(counts$search / n, 1),
          literal_search = round(counts$literal_search / n, 1),
          vdpg_ns_per_add = signif(t_vdpg * 1e9 / exact_additions, 3),
          "vdpg/floor" = ratio(as.double(t_vdpg) * 1e9 * adds_per_ns_lanes,
                               exact_additions),
          windows_checked = checked, check.names = FALSE)
      }
    }
  }
}
rm(x, column, smoothed, widths, h, counts)

show("Tools on the same largest window 2M - 1, ms per call", tool_rows,
     c("(frollmean: data.table's default algorithm; exact: algo = \"exact\";",
       " supsmu does not depend on M; NA: skipped, its time would exceed",
       paste0(" ", tool_budget_s, " s)")))
show("vdpg and vdp2w (native calls) against the tools", ratio_rows,
     c("(vdpg_ns, vdp2w_ns: ns per element; from frollmean to literal:",
       " vdpg's time / that tool's time, so below 1 vdpg is faster;",
       " literal: the literal method, NA above its budget of additions)"))
show("Additions the exact definition needs, per element", count_rows,
     c("(means: the lengths of vdpg's final windows; search: the windows",
       " of half-widths h and h + 1 that fix h; literal_search: every window",
       " the literal search tests, up to its first failure; floor: the",
       " total energy, means and search additions at the rate of sixteen",
       sprintf(" independent in-order sums, %.2f per ns; windows_checked:",
               adds_per_ns_lanes),
       " their means reproduce vdpg's result bit for bit)"))

# ---------------------------------------------------------------------------
# The R layer: the R functions beside their native calls, on a random walk.
layer_n <- if (quick) 1e6 else 1e7
message(sprintf("R layer: n = %g", layer_n))
x <- cumsum(rnorm(layer_n))
column <- matrix(x)
tolerance <- adaptive_tolerance(layer_n, 10)
layer_cases <- list(
  list("vdpg(x)", function() vdpg(x, tolerance, 10),
       '.Call("vdpg", x)', function()
         .Call("vdpg", x, tolerance, 10L, PACKAGE = "vdar")),
  list("vdp2w(x)", function() vdp2w(x, tolerance, 10),
       '.Call("vdp2w", matrix)', function()
         .Call("vdp2w", column, tolerance, 10L, PACKAGE = "vdar")),
  list("vdp2w(matrix)", function() vdp2w(column, tolerance, 10),
       '.Call("vdp2w", matrix)', function()
         .Call("vdp2w", column, tolerance, 10L, PACKAGE = "vdar")))
rows <- lapply(layer_cases, function(case) {
  r_s <- seconds(case[[2]])
  native_s <- seconds(case[[4]])
  r_mb <- peak_mb(case[[2]])
  native_mb <- peak_mb(case[[4]])
  data.frame(R_call = case[[1]], R_ms = ms(r_s), R_MB = r_mb,
             native_call = case[[3]], native_ms = ms(native_s),
             native_MB = native_mb, time_ratio = ratio(r_s, native_s),
             extra_MB = round(r_mb - native_mb, 1), check.names = FALSE)
})
show(sprintf("The R functions beside their native calls, n = %g, M = 10",
             layer_n), rows,
     sprintf("(MB: peak growth of R's heap during the call; the input is %.0f MB)",
             object.size(x) / 2^20))

# ---------------------------------------------------------------------------
# The interrupt poll: the package's routine, the same core rebuilt here
# calling R_CheckUserInterrupt(), and the same build with no check at all.
# The three run in turn, round after round, and each keeps its fastest.
fastest_in_turn <- function(calls, rounds) {
  first <- vapply(calls, function(f) elapsed(f), numeric(1))
  batch <- pmax(1, ceiling(0.2 / first))
  best <- first
  for (r in seq_len(rounds)) {
    for (k in seq_along(calls)) {
      best[k] <- min(best[k], elapsed(calls[[k]], batch[k]))
    }
  }
  best
}
poll_n <- if (quick) 1e6 else 1e7
message(sprintf("interrupt poll: n = %g", poll_n))
x <- rnorm(poll_n)
column <- matrix(x)
rows <- list()
for (m in c(10L, 1000L)) {
  tolerance <- 2 * (m - 1) / (poll_n - 1)
  for (routine in c("vdpg", "vdp2w")) {
    input <- if (routine == "vdp2w") column else x
    calls <- list(
      package = function() .Call(routine, input, tolerance, m, PACKAGE = "vdar"),
      poll = function() bench(routine, x, tolerance, m, TRUE),
      no_poll = function() bench(routine, x, tolerance, m, FALSE))
    results <- lapply(calls, function(f) f())
    stopifnot(identical(results$package, results$poll),
              identical(results$poll, results$no_poll))
    rm(results)
    best <- fastest_in_turn(calls, rounds = if (m > 100) 3L else 5L)
    rows[[length(rows) + 1]] <- data.frame(
      routine = routine, n = poll_n, M = m, package_ms = ms(best[[1]]),
      poll_ms = ms(best[[2]]), no_poll_ms = ms(best[[3]]),
      "poll/no_poll" = round(best[[2]] / best[[3]], 3),
      "package/no_poll" = round(best[[1]] / best[[3]], 3),
      check.names = FALSE)
  }
}
show("The interrupt poll's cost (white noise, tolerance 2(M-1)/(n-1))", rows,
     c("(package: the installed routine; poll: the core rebuilt here with",
       " R_CheckUserInterrupt() as its check; no_poll: the same build given",
       " no check)"))
rm(x, column, input)

# ---------------------------------------------------------------------------
# Speed cliffs: inputs that once fell far below a random walk's speed with
# the same bits, ties with the threshold and scaled series; cost against M
# from 2 to 300; and the portable build beside the dispatching one. The
# calls of each row run in turn, round after round, in this one process,
# each keeping its fastest: the ratios compare them side by side.
cliff_n <- 1e6
set.seed(4)
walk <- cumsum(rnorm(cliff_n))
cliff_series <- list(
  walk = walk,
  ramp = as.double(seq_len(cliff_n)),
  alternating = rep(c(0, 1), cliff_n / 2),
  "walk*2^460" = walk * 2^460,
  "walk*2^-470" = walk * 2^-470)
# At 2(M - 1)/(n - 1) every window of half-width M on the ramp and on the
# alternation has the threshold's energy: every test is a tie.
tie_tolerance <- function(m) 2 * (m - 1) / (cliff_n - 1)
native_call <- function(routine, x, m) {
  input <- if (routine == "vdp2w") matrix(x) else x
  tolerance <- tie_tolerance(m)
  function() .Call(routine, input, tolerance, m, PACKAGE = "vdar")
}

message("cliffs: ties and scales")
rows <- list()
for (m in c(10L, 100L, 1000L)) {
  for (routine in c("vdpg", "vdp2w")) {
    calls <- lapply(cliff_series, function(x) native_call(routine, x, m))
    best <- fastest_in_turn(calls, rounds = if (quick) 2L else 4L)
    ns <- per_element(best, cliff_n)
    rows[[length(rows) + 1]] <- data.frame(
      routine = routine, M = m, t(setNames(ns, paste0(names(calls), "_ns"))),
      t(setNames(ratio(best[-1], best[1]), paste0(names(calls)[-1], "/walk"))),
      check.names = FALSE)
  }
}
show(sprintf("Ties and scaled series, n = %g, tolerance 2(M-1)/(n-1)", cliff_n),
     rows,
     c("(ns per element; ramp: 1:n, alternating: 0, 1, 0, ..., where every",
       " test of half-width M ties with the threshold; x/walk: that series'",
       " time over the random walk's)"))

message("cliffs: M from 2 to 300")
sweep_m <- if (quick) sort(unique(c(seq(2L, 300L, by = 9L), 63:66, 127:130, 255:258))) else 2:300
# Every M of a case in turn, round after round, in batches of about 30 ms,
# each keeping its fastest: a slow spell of the machine then falls on
# every M alike instead of on a few neighbours.
round_robin <- function(calls, rounds) {
  best <- vapply(calls, function(f) elapsed(f), numeric(1))
  batch <- pmax(1, ceiling(0.03 / best))
  for (r in seq_len(rounds)) {
    for (k in seq_along(calls)) {
      best[k] <- min(best[k], elapsed(calls[[k]], batch[k]))
    }
  }
  best
}
sweep <- list()
for (key in c("vdpg walk", "vdpg ramp", "vdp2w walk", "vdp2w ramp")) {
  routine <- sub(" .*", "", key)
  kind <- sub(".* ", "", key)
  input <- cliff_series[[kind]]
  if (routine == "vdp2w") input <- matrix(input)
  calls <- lapply(sweep_m, function(m) {
    tolerance <- tie_tolerance(m)
    function() .Call(routine, input, tolerance, m, PACKAGE = "vdar")
  })
  sweep[[key]] <- round_robin(calls, rounds = if (quick) 3L else 5L)
  rm(calls, input)
}
# The worst step: a time over the fastest time at any larger M.
worst_step <- function(s) {
  later_best <- rev(cummin(rev(c(s[-1], Inf))))
  steps <- s / later_best
  k <- which.max(steps[-length(s)])
  c(step = round(steps[k], 2), at_M = sweep_m[k])
}
rows <- lapply(names(sweep), function(key) {
  w <- worst_step(sweep[[key]])
  data.frame(case = key, "ns_at_M=2" = per_element(sweep[[key]][1], cliff_n),
             "ns_at_M=300" = per_element(sweep[[key]][length(sweep_m)], cliff_n),
             worst_step = w[["step"]], at_M = w[["at_M"]], check.names = FALSE)
})
show("Cost against M, n = 1e6, tolerance 2(M-1)/(n-1)", rows,
     c("(worst_step: the largest time at an M over the fastest time at any",
       " larger M, and that M; 1 means cost never falls as M grows)"))
shown_m <- sweep_m %in% c(2:10, seq(20L, 300L, by = 20L), 63:66, 127:130, 255:258)
rows <- list(data.frame(M = sweep_m[shown_m],
                        lapply(sweep, function(s) per_element(s, cliff_n)[shown_m]),
                        check.names = FALSE))
show("ns per element against M (a selection of the sweep)", rows)

message("cliffs: AVX-512, AVX2 and portable builds")
rows <- list()
for (m in c(2L, 5L, 10L, 16L, 17L, 30L, 50L, 64L, 100L, 300L, 1000L)) {
  for (kind in c("walk", "ramp")) {
    x <- cliff_series[[kind]]
    tolerance <- tie_tolerance(m)
    calls <- list(
      dispatching = function() bench("vdpg", x, tolerance, m, FALSE),
      no_avx512 = function() bench_no_avx512("vdpg", x, tolerance, m, FALSE),
      portable = function() bench_portable("vdpg", x, tolerance, m, FALSE),
      dispatching_map = function() bench("vdp2w", x, tolerance, m, FALSE),
      no_avx512_map = function() bench_no_avx512("vdp2w", x, tolerance, m, FALSE),
      portable_map = function() bench_portable("vdp2w", x, tolerance, m, FALSE))
    smoothed <- calls$dispatching()
    widths <- calls$dispatching_map()
    stopifnot(identical(smoothed, calls$no_avx512()),
              identical(smoothed, calls$portable()),
              identical(widths, calls$no_avx512_map()),
              identical(widths, calls$portable_map()))
    best <- fastest_in_turn(calls, rounds = if (quick) 2L else 4L)
    ns <- per_element(best, cliff_n)
    rows[[length(rows) + 1]] <- data.frame(
      series = kind, M = m,
      vdpg_ns = ns[[1]], AVX2_ns = ns[[2]], portable_ns = ns[[3]],
      "AVX2/AVX-512" = ratio(best[[2]], best[[1]]),
      "portable/AVX-512" = ratio(best[[3]], best[[1]]),
      vdp2w_ns = ns[[4]], map_AVX2_ns = ns[[5]], map_portable_ns = ns[[6]],
      "map AVX2/AVX-512" = ratio(best[[5]], best[[4]]),
      "map portable/AVX-512" = ratio(best[[6]], best[[4]]),
      check.names = FALSE)
  }
}
show("AVX-512 against AVX2 against portable, n = 1e6", rows,
     c("(vdpg_ns, vdp2w_ns: the core as the router dispatches it, AVX-512",
       " where the processor has it; AVX2: built with -DVDAR_NO_AVX512;",
       " portable: built with -DVDAR_PORTABLE_ONLY, as tools/Makevars.portable",
       " builds the package; all compiled here, the same bits, checked;",
       " tolerance 2(M-1)/(n-1))",
       if (has_avx512) " (this processor has AVX-512)" else
         " (no AVX-512 on this processor: its columns are AVX2's)"))
rm(smoothed, widths)

# ---------------------------------------------------------------------------
# Small windows against their floor: vdpg at each M from 2 to 20 beside the
# work no method can skip, measured in turn in the same rounds. The floor
# is the sum of: the energy, one in-order chain of n - 1 additions at the
# latency of one addition; the read of the series and the write of the
# result, timed as a copy of the series into a fresh vector of n doubles
# (so the result's allocation and first touch are counted in the floor);
# and the in-order additions of vdpg's final windows (their lengths' sum)
# at the rate of independent sums in the processor's widest lanes.
message("small windows against the floor")
small_m <- 2:20
rows <- list()
for (kind in c("walk", "ramp")) {
  x <- cliff_series[[kind]]
  calls <- c(list(function() bench("read_write", x),
                  function() bench("widest_chains", rate_data, rate_repeats)),
             lapply(small_m, function(m) {
               tolerance <- tie_tolerance(m)
               function() .Call("vdpg", x, tolerance, m, PACKAGE = "vdar")
             }))
  best <- round_robin(calls, rounds = if (quick) 3L else 6L)
  read_write_ns <- best[[1]] * 1e9 / cliff_n
  # The vector rate again, in the same rounds as the calls it is the floor
  # of (a neighbour on the same core can halve it for a while).
  widest_rate <- max(adds_per_ns_widest, additions / best[[2]] / 1e9)
  vdpg_ns <- best[-(1:2)] * 1e9 / cliff_n
  energy_ns <- as.double((cliff_n - 1) / cliff_n / adds_per_ns_chain)
  lengths <- vapply(small_m, function(m) {
    windows <- final_windows(x, tie_tolerance(m), m)
    sum(as.double(windows$hi - windows$lo + 1L)) / cliff_n
  }, numeric(1))
  floor_ns <- energy_ns + read_write_ns + lengths / widest_rate
  rows[[length(rows) + 1]] <- data.frame(
    series = kind, M = small_m, vdpg_ns = signif(vdpg_ns, 3),
    floor_ns = signif(floor_ns, 3),
    energy_ns = signif(energy_ns, 3), read_write_ns = signif(read_write_ns, 3),
    means_ns = signif(lengths / widest_rate, 3),
    mean_length = round(lengths, 1), vector_rate = signif(widest_rate, 3),
    "vdpg/floor" = ratio(vdpg_ns, floor_ns),
    "step from M-1" = c(NA, ratio(vdpg_ns[-1], vdpg_ns[-length(vdpg_ns)])),
    check.names = FALSE)
}
show(sprintf("Small windows against the floor, n = %g, tolerance 2(M-1)/(n-1)",
             cliff_n), rows,
     c(sprintf(paste0("(floor = energy_ns, one in-order chain at %.2f ",
                      "additions per ns, + read_write_ns, a copy of the"),
               adds_per_ns_chain),
       " series into a fresh vector of n doubles: the read, the write and the",
       " result's allocation and first touch, which are the floor itself",
       " (vdpg returns a new vector), + means_ns, the in-order additions of",
       sprintf(paste0(" vdpg's final windows (mean_length a value) at ",
                      "vector_rate additions per ns, independent sums in",
                      " %d-lane vectors, the"), widest_lanes),
       " fastest of that series' rounds and of the rate measured at the start;",
       " step from M-1: vdpg's time over its time at M - 1)"))

rm(walk, cliff_series, x)

# ---------------------------------------------------------------------------
# Wide windows: per element cost against M up to n, at n = 1e6 and 1e7.
# vdp2w's cost over its cost at M = 1000 on the same series (the map has no
# means: the search is all of it); vdpg's over its floor, the total energy
# as one in-order chain plus the in-order additions of its final windows at
# the rate of sixteen independent sums (the definition's own n L for
# windows of L values). Walk and noise at a quarter of the default
# tolerance (windows of about M / 2 values), the ramp at the tie tolerance.
# Beyond windows of about 1e6 values the search is bound by the tests whose
# threshold lies within the fresh sum's own rounding of the window's exact
# energy, which only the fresh sum decides (about m^2 u of the tests for
# windows of m terms, each about m / 256 kept chunk totals once the
# stretch's earlier sums have found them), and by the tests that the
# prefix's margin leaves to the compensations, each a read of two entries
# far apart in a buffer of millions (bench/wide_windows.R measures these
# rows alone, against a forced variant or an older tree).
message("wide windows")
wide_rows <- list()
for (wide_n in if (quick) 1e6 else c(1e6, 1e7)) {
  set.seed(6)
  wide_series <- list(walk = cumsum(rnorm(wide_n)), noise = rnorm(wide_n),
                      ramp = as.double(seq_len(wide_n)))
  wide_m <- c(2, 10, 100, 1000, 8192, 65536, 2^18, 1e6, 3e6, wide_n)
  wide_m <- as.integer(unique(wide_m[wide_m <= wide_n]))
  if (quick) wide_m <- wide_m[wide_m <= 2^18]
  for (kind in names(wide_series)) {
    x <- wide_series[[kind]]
    column <- matrix(x)
    at_1000 <- NA
    for (m in wide_m) {
      tolerance <- if (kind == "ramp") 2 * (m - 1) / (wide_n - 1) else
        0.25 * adaptive_tolerance(wide_n, m)
      t_map <- seconds(function() .Call("vdp2w", column, tolerance, m,
                                        PACKAGE = "vdar"))
      if (m == 1000) at_1000 <- as.double(t_map)
      # vdpg costs n L for windows of L values: up to L of about 1e5.
      t_smooth <- NA
      floor_ns <- NA
      floor_widest_ns <- NA
      if (m <= 2^18 && (wide_n <= 1e6 || m <= 65536)) {
        t_smooth <- as.double(seconds(function() .Call("vdpg", x, tolerance, m,
                                                       PACKAGE = "vdar")))
        windows <- final_windows(x, tolerance, m)
        means <- sum(as.double(windows$hi - windows$lo + 1L))
        floor_ns <- ((wide_n - 1) / adds_per_ns_chain +
                       means / adds_per_ns_lanes) / wide_n
        floor_widest_ns <- ((wide_n - 1) / adds_per_ns_chain +
                              means / adds_per_ns_widest) / wide_n
      }
      wide_rows[[length(wide_rows) + 1]] <- data.frame(
        n = wide_n, series = kind, M = m,
        vdp2w_ns = per_element(t_map, wide_n),
        "vdp2w/M=1000" = if (is.na(at_1000)) NA else ratio(as.double(t_map), at_1000),
        vdpg_ns = per_element(t_smooth, wide_n),
        floor_ns = signif(floor_ns, 3),
        "vdpg/floor" = ratio(t_smooth * 1e9 / wide_n, floor_ns),
        floor_widest_ns = signif(floor_widest_ns, 3),
        "vdpg/floor_widest" = ratio(t_smooth * 1e9 / wide_n, floor_widest_ns),
        check.names = FALSE)
    }
  }
  rm(wide_series, x, column)
}
show("Cost against M up to n", wide_rows,
     c("(vdp2w/M=1000: over the map's cost at M = 1000, same series, NA",
       " before that row; floor: the energy chain and vdpg's final windows'",
       sprintf(" additions at %.2f per ns, the rate of two-lane vectors, which",
               adds_per_ns_lanes),
       sprintf(" AVX2's and AVX-512's lanes beat; floor_widest: the same at %.2f",
               adds_per_ns_widest),
       sprintf(" per ns, the rate of %d-lane vectors; vdpg is left out where its",
               widest_lanes),
       " windows reach about 1e5 values and more)"))

# ---------------------------------------------------------------------------
# Large windows: vdar against the literal methods at n = 1e5, and
# max_half_width = 1e6 on n = 1e4.
series <- function(kind, n) {
  switch(kind,
    smooth = sin(seq_len(n) / 2000) + rnorm(n, sd = 0.05),
    rough = rnorm(n) + rnorm(n) * (runif(n) < 0.01) * 30)
}
# The smooth series keeps most windows at max_half_width; the rough one,
# with its smaller tolerance, keeps them at a few points.
large_tolerance <- c(smooth = 0.01, rough = 1e-4)
native <- function(routine, x, tolerance, m) {
  .Call(routine, x, tolerance, as.integer(m), PACKAGE = "vdar")
}

message("large windows")
rows <- list()
for (kind in c("smooth", "rough")) {
  x <- series(kind, 1e5)
  for (m in if (quick) c(10, 100) else c(10, 50, 100)) {
    for (routine in c("vdpg", "vdp2w")) {
      input <- if (routine == "vdp2w") matrix(x) else x
      fast <- function() native(routine, input, large_tolerance[[kind]], m)
      slow <- function() literal(routine, input, large_tolerance[[kind]], m)
      t_fast <- seconds(fast)
      t_slow <- seconds(slow)
      stopifnot(identical(attr(t_fast, "value"), attr(t_slow, "value")))
      rows[[length(rows) + 1]] <- data.frame(
        input = kind, routine = routine, M = m,
        vdar_ms = ms(t_fast), literal_ms = ms(t_slow),
        "literal/vdar" = round(t_slow / t_fast, 1),
        vdar_MB = peak_mb(fast), literal_MB = peak_mb(slow),
        check.names = FALSE)
    }
  }
}
show("vdar against the literal methods, n = 1e5", rows)

rows <- list()
for (kind in c("smooth", "rough")) {
  x <- series(kind, 1e4)
  for (routine in c("vdpg", "vdp2w")) {
    input <- if (routine == "vdp2w") matrix(x) else x
    f <- function() native(routine, input, large_tolerance[[kind]], 1e6)
    rows[[length(rows) + 1]] <- data.frame(
      input = kind, routine = routine, ms = ms(seconds(f)), MB = peak_mb(f))
  }
}
show("max_half_width = 1e6 on n = 1e4", rows)

# ---------------------------------------------------------------------------
# The router's table: every path choice, its condition and its measured
# gain, as src/path_router.cpp holds it; the whole run measures it again
# with bench/paths.R (every forced variant rebuilt, in its own process).
router_lines <- readLines(file.path(root, "src", "path_router.cpp"))
table_start <- grep("^//  step +path", router_lines)[1]
table_end <- grep("^// Build-time switches", router_lines)[1] - 1
cat("\n== The router's table (src/path_router.cpp) ==\n")
cat(sub("^// ?", "", router_lines[table_start:table_end]), sep = "\n")
if (quick) {
  cat("(measured again by the whole benchmark, or by Rscript bench/paths.R)\n")
} else {
  message("the router's table: bench/paths.R")
  cat("\n== The router's table measured again (bench/paths.R) ==\n")
  measured <- system2(file.path(R.home("bin"), "Rscript"),
                      file.path(root, "bench", "paths.R"),
                      stdout = TRUE, stderr = FALSE)
  cat(measured, sep = "\n")
}

cat(sprintf("\nbenchmark took %.1f minutes\n",
            as.double(Sys.time() - started, units = "mins")))

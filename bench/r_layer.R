# The R layer against its native calls, before and after: each measurement
# runs in a child R process on each of two installed copies of the package
# (the libraries BEFORE and AFTER, for instance an install of an earlier
# commit and one of this tree), one after the other in this one run, and the
# table shows both side by side. Times are the median of repeated runs;
# each ratio compares calls timed in the same child.
#
#   Rscript bench/r_layer.R --before=LIBRARY --after=LIBRARY [--quick]
#                           [--only=per_call,large,matrices,many,windows]
#
# Needs data.table and dplyr for the grouped rows.
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[[1]]) else default
}
libraries <- c(before = option("before", ""), after = option("after", ""))
if (!all(nzchar(libraries))) {
  stop("give the two libraries to compare: --before=LIBRARY --after=LIBRARY")
}
quick <- "--quick" %in% args
measures <- c("per_call", "large", "matrices", "many", "windows")
only <- option("only", "")
if (nzchar(only)) measures <- intersect(measures, strsplit(only, ",")[[1]])

# The code every child runs: `measure` is the name of one measurement
# below; it prints "name<TAB>value" lines.
child_code <- function(measure, quick) {
  bquote({
    suppressPackageStartupMessages(library(vdar))
    quick <- .(quick)
    seconds <- function(f, reps) {
      f()
      times <- vapply(1:5, function(k) {
        started <- proc.time()[[3]]
        for (i in seq_len(reps)) f()
        (proc.time()[[3]] - started) / reps
      }, numeric(1))
      median(times)
    }
    # seconds() for several functions at once, taking turns in each round,
    # so that a change in the machine's speed during the run falls on all.
    interleaved <- function(fs, reps) {
      for (f in fs) f()
      times <- matrix(0, 9, length(fs))
      for (round in 1:9) for (k in seq_along(fs)) {
        started <- proc.time()[[3]]
        for (i in seq_len(reps)) fs[[k]]()
        times[round, k] <- (proc.time()[[3]] - started) / reps
      }
      stats::setNames(apply(times, 2, median), names(fs))
    }
    native <- function(x, tolerance, m) .Call("vdpg", x, tolerance, m, PACKAGE = "vdar")
    say <- function(name, value) cat(name, "\t", format(signif(value, 3)), "\n", sep = "")
    peak_mb <- function(f) {
      invisible(gc(reset = TRUE))
      before <- sum(gc()[, 2])
      result <- f()
      used <- sum(gc()[, 6]) - before
      c(used, as.numeric(object.size(result)) / 2^20)
    }
    set.seed(1)
    switch(.(measure),
      per_call = {
        x <- cumsum(rnorm(200))
        tolerance <- adaptive_tolerance(200, 10)
        t <- interleaved(list(r = function() vdpg(x),
                              n = function() native(x, tolerance, 10L)), 5000)
        r <- t[["r"]]
        n <- t[["n"]]
        say("per call on 200 values: R function, us", 1e6 * r)
        say("per call on 200 values: native call, us", 1e6 * n)
        say("per call on 200 values: R - native, us", 1e6 * (r - n))
        native_map <- function(x, tolerance, m) .Call("vdp2w", x, tolerance, m, PACKAGE = "vdar")
        column <- matrix(x, ncol = 1)
        t <- interleaved(list(r = function() vdp2w(x),
                              n = function() native_map(column, tolerance, 10L)), 5000)
        say("per call on 200 values: vdp2w() - native, us", 1e6 * (t[["r"]] - t[["n"]]))
      },
      large = for (m in c(2L, 10L)) {
        x <- cumsum(rnorm(1e6))
        tolerance <- adaptive_tolerance(1e6, m)
        t <- interleaved(list(r = function() vdpg(x, max_half_width = m),
                              n = function() native(x, tolerance, m)), 5)
        r <- t[["r"]]
        n <- t[["n"]]
        say(sprintf("n = 1e6, M = %d: vdpg() / native", m), r / n)
      },
      matrices = for (shape in list(c(1000, 1000), c(2, 1e5))) {
        x <- matrix(cumsum(rnorm(prod(shape))), shape[1])
        columns <- lapply(seq_len(shape[2]), function(j) x[, j])
        tolerance <- adaptive_tolerance(shape[1], 10)
        reps <- if (shape[1] == 2) 1 else 3
        # The floor is what any R code pays to hand the columns to the
        # native routine, which smooths whole vectors only: each column
        # copied into a vector of its own, the results joined into one.
        t <- interleaved(list(
          r = function() vdpg(x),
          n = function() for (column in columns) native(column, tolerance, 10L),
          floor = function() {
            smoothed <- vector("list", shape[2])
            for (j in seq_len(shape[2])) smoothed[[j]] <- native(x[, j], tolerance, 10L)
            unlist(smoothed, use.names = FALSE)
          }), reps)
        r <- t[["r"]]
        n <- t[["n"]]
        floor <- t[["floor"]]
        label <- sprintf("%g x %g matrix", shape[1], shape[2])
        say(paste0(label, ": vdpg() / native calls"), r / n)
        say(paste0(label, ": columns cut and joined / native calls"), floor / n)
        say(paste0(label, ": vdpg() / columns cut and joined"), r / floor)
        say(paste0(label, ": vdpg() - native calls, us per column"),
            1e6 * (r - n) / shape[2])
        w <- seconds(function() vdpg_windows(x), reps)
        say(paste0(label, ": vdpg_windows() / vdpg()"), w / r)
      },
      many = {
        count <- if (quick) 2000 else 10000
        series <- lapply(seq_len(count), function(i) cumsum(rnorm(200)))
        tolerance <- adaptive_tolerance(200, 10)
        takes_list <- is.list(tryCatch(vdpg(series[1:2]), error = function(e) NULL))
        t <- interleaved(list(
          native = function() for (s in series) native(s, tolerance, 10L),
          list = if (takes_list) function() vdpg(series) else function() NULL,
          lapply = function() lapply(series, vdpg),
          froll = function() data.table::frollmean(series, 19, align = "center")), 1)
        native_s <- t[["native"]]
        list_s <- if (takes_list) t[["list"]] else NA
        lapply_s <- t[["lapply"]]
        froll_s <- t[["froll"]]
        say("10,000 series of 200: native calls, us per series", 1e6 * native_s / count)
        say("10,000 series of 200: vdpg(list), us per series", 1e6 * list_s / count)
        say("10,000 series of 200: vdpg(list) / native calls", list_s / native_s)
        say("10,000 series of 200: lapply(list, vdpg), us per series", 1e6 * lapply_s / count)
        say("10,000 series of 200: frollmean(list), us per series", 1e6 * froll_s / count)
        table <- data.table::data.table(g = rep(seq_len(count), each = 200),
                                        v = unlist(series))
        t <- interleaved(list(
          vdpg = function() table[, list(s = vdpg(v)), by = "g"],
          froll = function() table[, list(s = data.table::frollmean(v, 19, align = "center")), by = "g"]), 1)
        by_vdpg <- t[["vdpg"]]
        by_froll <- t[["froll"]]
        say("data.table by group: vdpg(), us per group", 1e6 * by_vdpg / count)
        say("data.table by group: vdpg() / frollmean()", by_vdpg / by_froll)
        frame <- dplyr::group_by(as.data.frame(table), g)
        t <- interleaved(list(
          vdpg = function() dplyr::mutate(frame, s = vdpg(v)),
          froll = function() dplyr::mutate(frame, s = data.table::frollmean(v, 19, align = "center"))), 1)
        dp_vdpg <- t[["vdpg"]]
        dp_froll <- t[["froll"]]
        say("dplyr by group: vdpg(), us per group", 1e6 * dp_vdpg / count)
        say("dplyr by group: vdpg() / frollmean()", dp_vdpg / dp_froll)
        if (.Platform$OS.type == "unix") {
          chunks <- split(series, rep(1:4, length.out = count))
          smooth_chunk <- if (takes_list) function(chunk) vdpg(chunk) else function(chunk) lapply(chunk, vdpg)
          forked <- seconds(function() parallel::mclapply(chunks, smooth_chunk, mc.cores = 2), 1)
          say("mclapply, 2 workers, one task per chunk of 2,500: / serial",
              forked / (if (takes_list) list_s else lapply_s))
        }
      },
      windows = for (n in if (quick) 1e6 else c(1e6, 1e7)) {
        x <- cumsum(rnorm(n))
        reps <- if (n > 1e6) 1 else 5
        w <- seconds(function() vdpg_windows(x), reps)
        r <- seconds(function() vdpg(x), reps)
        say(sprintf("vdpg_windows(), n = %g: time / vdpg()", n), w / r)
        mb <- peak_mb(function() vdpg_windows(x))
        say(sprintf("vdpg_windows(), n = %g: peak MB", n), mb[1])
        say(sprintf("vdpg_windows(), n = %g: peak / result size", n), mb[1] / mb[2])
        # The floor: the native map alone (its half-widths and running
        # energies), against the same result size.
        column <- x
        dim(column) <- c(length(x), 1L)
        map <- peak_mb(function() .Call("vdp2w", column, adaptive_tolerance(n, 10), 10L, PACKAGE = "vdar"))
        say(sprintf("vdpg_windows(), n = %g: native map's own peak / result size", n), map[1] / mb[2])
      }
    )
  })
}

run_child <- function(library, measure) {
  script <- tempfile(fileext = ".R")
  writeLines(deparse(child_code(measure, quick), width.cutoff = 500L), script)
  output <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                    stdout = TRUE, stderr = FALSE,
                    env = paste0("R_LIBS=", library))
  lines <- strsplit(grep("\t", output, value = TRUE), "\t")
  stats::setNames(vapply(lines, `[`, "", 2), vapply(lines, `[`, "", 1))
}

rows <- list()
for (measure in measures) {
  values <- lapply(libraries, run_child, measure = measure)
  names_all <- unique(unlist(lapply(values, names)))
  rows[[measure]] <- data.frame(
    measurement = names_all,
    before = vapply(names_all, function(k) unname(values$before[k]), ""),
    after = vapply(names_all, function(k) unname(values$after[k]), ""),
    row.names = NULL)
}
table <- do.call(rbind, rows)
rownames(table) <- NULL
cat(sprintf("R layer: before = %s, after = %s (R %s, one run)\n\n",
            libraries[["before"]], libraries[["after"]], getRversion()))
print(table, right = FALSE)

# plot() of a fit of a long series, before and after: each copy of the
# package (the libraries BEFORE and AFTER, for instance an install of an
# earlier commit and one of this tree) draws the same fit into a png file
# in a child R process, one after the other in this one run. Times are
# the median of `reps` draws; the fit is made once, outside the timing.
#
#   Rscript bench/fit_plot.R --before=LIBRARY --after=LIBRARY [--n=1e7]
#                            [--reps=3]
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[[1]]) else default
}
libraries <- c(before = option("before", ""), after = option("after", ""))
if (!all(nzchar(libraries))) {
  stop("give the two libraries to compare: --before=LIBRARY --after=LIBRARY")
}
n <- as.numeric(option("n", "1e7"))
reps <- as.integer(option("reps", "3"))

child <- function(library, n, reps) {
  code <- bquote({
    suppressPackageStartupMessages(library(vdar, lib.loc = .(library)))
    set.seed(1)
    n <- .(n)
    x <- sin(seq_len(n) / (n / 20)) + rnorm(n)
    fit <- vdpg_fit(x, NULL, 10)
    times <- vapply(seq_len(.(reps)), function(r) {
      file <- tempfile(fileext = ".png")
      grDevices::png(file, width = 800, height = 900)
      t <- system.time(plot(fit))[["elapsed"]]
      grDevices::dev.off()
      unlink(file)
      t
    }, 0)
    cat(stats::median(times), "\n")
  })
  script <- tempfile(fileext = ".R")
  writeLines(deparse(code), script)
  as.numeric(system2(file.path(R.home("bin"), "Rscript"), script,
                     stdout = TRUE))
}

times <- vapply(libraries, child, 0, n = n, reps = reps)
cat(sprintf("plot() of a fit of %g values: before %.2f s, after %.2f s, ratio %.1f\n",
            n, times[["before"]], times[["after"]],
            times[["before"]] / times[["after"]]))

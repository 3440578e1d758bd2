# The time of the cross-validated choice against an earlier version of
# R/cross_validation.R, both in one process, the two timed in turn so that
# the machine's load falls on both alike. With the package installed, from
# the tree's root:
#
#   Rscript bench/cv_speed.R [--before=GIT-REVISION] [--changed]
#
# The earlier file is evaluated in an environment inside the installed
# namespace, so that both use the same windows and the same native code;
# each run checks that both choose the same tolerance, max_half_width and
# scores, except with --changed (the rule itself changed), which prints
# both choices instead.
suppressPackageStartupMessages(library(vdar))
args <- commandArgs(trailingOnly = TRUE)
before <- sub("^--before=", "", grep("^--before=", args, value = TRUE)[1])
if (is.na(before)) before <- "main"
changed <- "--changed" %in% args
namespace <- asNamespace("vdar")
earlier <- new.env(parent = namespace)
source_text <- system2("git", c("show", paste0(before, ":R/cross_validation.R")),
                       stdout = TRUE)
eval(parse(text = source_text), earlier)
choose_before <- get("cv_choose", earlier)
choose_after <- get("cv_choose", namespace)

cat(sprintf("cv_choose(x, \"cv\", \"cv\") of %s against the installed package\n",
            before))
for (n in c(1e4, 1e5, 1e6)) {
  for (kind in c("sine", "AR(1) steps")) {
    set.seed(1)
    i <- seq_len(n)
    x <- if (kind == "sine") {
      2 * sin(2 * pi * i / 500) + rnorm(n)
    } else {
      4 * (i %/% 250 %% 2) + as.vector(stats::arima.sim(list(ar = 0.5), n))
    }
    runs <- max(3, 3e5 / n)
    time_before <- time_after <- 0
    for (r in seq_len(runs)) {
      time_before <- time_before +
        system.time(a <- choose_before(x, "cv", "cv"))[["elapsed"]]
      time_after <- time_after +
        system.time(b <- choose_after(x, "cv", "cv"))[["elapsed"]]
    }
    if (!changed) {
      stopifnot(identical(a$tolerance, b$tolerance),
                identical(a$max_half_width, b$max_half_width),
                identical(a$curve$score, b$curve$score))
    }
    cat(sprintf("n = %-7s %-11s before %.3f s, after %.3f s, after / before %.2f\n",
                format(n, scientific = FALSE), kind, time_before / runs,
                time_after / runs, time_after / time_before))
    if (changed) {
      chosen <- function(choice) {
        sprintf("M = %d, %d candidates", as.integer(choice$max_half_width),
                nrow(choice$curve))
      }
      cat(sprintf("          chose before %s; after %s\n", chosen(a),
                  chosen(b)))
    }
  }
}

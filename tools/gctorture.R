# Calls both native routines, and both R functions, under gctorture(TRUE)
# with warnings turned into errors: a garbage collection at every
# allocation frees any object left unprotected, and an unbalanced
# protection stack makes R warn ("stack imbalance"). Inputs stay small:
# gctorture is slow.
#
#   Rscript tools/gctorture.R [--installed=LIBRARY]
args <- commandArgs(trailingOnly = TRUE)
installed <- sub("^--installed=", "", grep("^--installed=", args, value = TRUE))
if (length(installed)) .libPaths(c(normalizePath(installed), .libPaths()))
library(vdar)
options(warn = 2)

native <- function(routine, ...) .Call(routine, ..., PACKAGE = "vdar")
x <- c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1, -0, 4, 4, 4, 7, 1, 2, 9, 3, 3)
m <- matrix(x, 10, 2)
cases <- list(
  smoothed = list("vdpg", x, 0.1, 4L), list("vdpg", x, 1, 30L), list("vdpg", numeric(0), 0.1, 3L),
  list("vdpg", x, c(0.2, 9), -2L), list("vdpg", c(x, NaN), 0.5, 5L),
  mapped = list("vdp2w", m, 0.1, 4L), list("vdp2w", m, 1, 30L),
  list("vdp2w", matrix(numeric(0), 0, 3), 0.1, 4L),
  list("vdp2w", array(c(x, x), c(10, 2, 2)), 0.3, 5L)
)
failing <- list(
  list("vdpg", x, numeric(0), 4L), list("vdpg", x, 0.1, -3L),
  list("vdpg", x, 0.1, .Machine$integer.max), list("vdpg", 1:3, 0.1, 3L),
  list("vdp2w", x, 0.1, 4L), list("vdp2w", m, numeric(0), 4L),
  list("vdp2w", m, 0.1, NA_integer_), list("vdp2w", array(numeric(0), c(2, 2, 0)), 0.1, 3L)
)

# Results computed without torture, to compare with.
expected <- lapply(cases, function(case) do.call(native, case))

gctorture(TRUE)
results <- lapply(cases, function(case) do.call(native, case))
errors <- vapply(failing, function(case) {
  inherits(tryCatch(do.call(native, case), error = function(e) e), "error")
}, logical(1))
wrapped <- list(smoothed = vdpg(x, 0.1, 4), mapped = vdp2w(m, 0.1, 4),
                by_column = vdpg(m, 0.2, 3))
gctorture(FALSE)

same <- mapply(identical, results, expected)
wrapped_ok <- identical(wrapped$smoothed, expected$smoothed) &&
  identical(wrapped$mapped, expected$mapped)
cat(sprintf("gctorture: %d of %d calls gave their results, %d of %d failing calls raised R errors, R functions %s\n",
            sum(same), length(same), sum(errors), length(errors),
            if (wrapped_ok) "agree" else "DISAGREE"))
ok <- all(same) && all(errors) && wrapped_ok
cat(sprintf("%d passed, %d failed\n", sum(same) + sum(errors) + wrapped_ok,
            sum(!same) + sum(!errors) + !wrapped_ok))
quit(status = if (ok) 0 else 1)

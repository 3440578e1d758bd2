# The native routines, and the R functions that call them, on the test
# suite's fixed and random cases, with none of the R literal versions of
# the numerics: what CI runs under valgrind, where the R loops of the
# literal versions would take most of the time and only native code can
# misuse memory. Results are compared bit for bit with the compiled
# reference (tests/reference/) and the edge cases with their expected
# values; every failing call must end in an R error.
#
#   Rscript tools/native-cases.R [--installed=LIBRARY]
#
# Run from the repository's root. Ends with the line "N passed, N failed".
args <- commandArgs(trailingOnly = TRUE)
installed <- sub("^--installed=", "", grep("^--installed=", args, value = TRUE))
if (length(installed)) .libPaths(c(normalizePath(installed), .libPaths()))
library(vdar)
root <- normalizePath(".")
Sys.setenv(VDAR_SOURCE_ROOT = root)
helpers <- file.path(root, "tests", "testthat",
                     c("helper-native.R", "helper-literal.R", "helper-cases.R",
                       "helper-edges.R", "helper-reference.R"))
for (helper in helpers) sys.source(helper, envir = globalenv())
if (!reference_available()) stop("the reference methods could not be built")

passed <- 0L
failed <- 0L
check <- function(ok, what) {
  if (isTRUE(ok)) {
    passed <<- passed + 1L
  } else {
    failed <<- failed + 1L
    cat("FAILED:", what, "\n")
  }
}
same_bits <- function(a, b) identical(a, b, num.eq = FALSE)
raises_error <- function(expr) {
  inherits(tryCatch(expr, error = function(e) e), "error")
}

# Fixed cases: the edge cases and the worked examples.
for (case in smoother_edge_cases) {
  check(same_bits(native_vdpg(case$x, case$tolerance, case$max_half_width),
                  case$expected), case$what)
}
worked <- cbind(c(1, 2, 3, 10, 3, 2), c(0, 0, 0, 0, 0, 1))
check(identical(native_vdp2w(worked, 0.1, 4L),
                cbind(c(3L, 2L, 1L, 1L, 1L, 2L), rep(4L, 6))), "worked map")
map_shapes <- list(matrix(numeric(0), 0, 3), matrix(numeric(0), 4, 0),
                   matrix(c(5, -1, NaN, 2), 1), cbind(worked, c(0, 30, -30, 30, -30, 0)),
                   array(c(worked, -worked), c(6, 2, 2)))
for (x in map_shapes) {
  for (m in c(1L, 4L, 7L)) {
    check(identical(native_vdp2w(x, 0.1, m),
                    reference_vdp2w(x, 0.1, m)), sprintf("map of shape %s", toString(dim(x))))
  }
}

# Random cases, as the tests draw them.
set.seed(20261222)
for (i in 1:300) {
  case <- random_case(sample(0:60, 1))
  check(same_bits(native_vdpg(case$x, case$tolerance, case$max_half_width),
                  reference_vdpg(case$x, case$tolerance, case$max_half_width)),
        paste("smoother:", case$info))
}
set.seed(20261223)
for (i in 1:250) {
  case <- random_case(sample(0:40, 1), sample(1:8, 1))
  check(identical(native_vdp2w(case$x, case$tolerance, case$max_half_width),
                  reference_vdp2w(case$x, case$tolerance, case$max_half_width)),
        paste("map:", case$info))
}
# Thresholds exactly on the energy of a window that some centre tests.
set.seed(7)
for (tie in 1:200) {
  case <- tie_case()
  check(same_bits(native_vdpg(case$x, case$tolerance, case$max_half_width),
                  reference_vdpg(case$x, case$tolerance, case$max_half_width)),
        paste("tie:", case$info))
}
# The long series and matrices of the differential tests, mostly at
# threshold ties; compared with the reference where it is quick (it tests
# about n * max_half_width^2 elements), and otherwise checked for shape.
quick <- function(case) {
  length(case$x) * min(case$max_half_width, nrow(as.matrix(case$x)))^2 < 5e6
}
set.seed(42)
for (i in 1:300) {
  n <- sample(c(sample(1:40, 1), sample(40:600, 1), sample(600:3000, 1)), 1)
  case <- varied_case(n)
  fast <- native_vdpg(case$x, case$tolerance, case$max_half_width)
  check(if (quick(case)) {
    same_bits(fast, reference_vdpg(case$x, case$tolerance, case$max_half_width))
  } else {
    is.double(fast) && length(fast) == n
  }, paste("long smoother:", case$info))
}
set.seed(43)
for (i in 1:150) {
  nr <- sample(c(sample(1:40, 1), sample(40:500, 1)), 1)
  case <- varied_case(nr, sample(1:6, 1),
                      function(n) min(varied_max_half_width(n), n + 5))
  fast <- native_vdp2w(case$x, case$tolerance, case$max_half_width)
  check(if (quick(case)) {
    identical(fast, reference_vdp2w(case$x, case$tolerance, case$max_half_width))
  } else {
    is.integer(fast) && identical(dim(fast), dim(case$x))
  }, paste("long map:", case$info))
}

# Calls that must end in an R error.
failing <- list(
  quote(native_vdpg(c(1, 2, 3), numeric(0), 3L)),
  quote(native_vdpg(c(1, 2, 3), 0.1, -3L)),
  quote(native_vdpg(c(1, 2, 3), 0.1, NA_integer_)),
  quote(native_vdpg(c(1, 2, 3), 0.1, .Machine$integer.max)),
  quote(native_vdpg(c(1, 2, 3), 0.1, .Machine$integer.max - 1L)),
  quote(native_vdpg(1:3, 0.1, 3L)),
  quote(native_vdpg(c(1, 2, 3), 1L, 3L)),
  quote(native_vdp2w(c(1, 2, 3), 0.1, 4L)),
  quote(native_vdp2w(array(c(1, 2, 3), 3), 0.1, 4L)),
  quote(native_vdp2w(array(numeric(0), c(3, 2, 0)), 0.1, 4L)),
  quote(native_vdp2w(worked, numeric(0), 4L)),
  quote(native_vdp2w(worked, 0.1, -3L)),
  quote(native_vdp2w(worked, 0.1, .Machine$integer.max)),
  quote(native_vdp2w(matrix(1:4, 2), 0.1, 4L)),
  quote(vdpg("a")),
  quote(vdp2w(worked, tolerance = NA))
)
for (call in failing) check(raises_error(eval(call)), deparse(call))

# The R functions, on the inputs whose paths differ in the entry points.
x <- c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1)
check(same_bits(vdpg(x, 0.1, 4), native_vdpg(x, 0.1, 4L)), "vdpg")
check(identical(vdp2w(worked, 0.1, 4), native_vdp2w(worked, 0.1, 4L)), "vdp2w")
for (call in list(quote(vdpg(Nile)), quote(vdp2w(Nile)),
                  quote(vdpg(EuStockMarkets, 0.01, 20)),
                  quote(vdpg(c(1, NA, 3))), quote(vdp2w(cbind(c(1, Inf, Inf, 2)), 0.1, 4)),
                  quote(vdpg(x, 0.01, .Machine$integer.max)),
                  quote(vdp2w(worked, 0.1, .Machine$integer.max)))) {
  result <- suppressWarnings(tryCatch(eval(call), error = function(e) e))
  check(is.numeric(result), deparse(call))
}

cat(sprintf("native cases: %d passed, %d failed\n", passed, failed))
cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)

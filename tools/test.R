# Runs the whole test suite against a fresh build of this source tree:
#   Rscript tools/test.R
# The package is installed into a temporary library first, so the tests
# always see the code in the tree. Ends with the line "N passed, N failed"
# and a non-zero exit status when any test failed.
args <- commandArgs(trailingOnly = TRUE)
root <- normalizePath(if (length(args)) args[[1]] else ".")
library_dir <- tempfile("vdar-lib-")
dir.create(library_dir)

status <- system2(file.path(R.home("bin"), "R"),
                  c("CMD", "INSTALL", "--preclean", "--no-test-load",
                    paste0("--library=", shQuote(library_dir)), shQuote(root)),
                  stdout = FALSE, stderr = FALSE)
if (status != 0) {
  cat("installing the package failed\n0 passed, 1 failed\n")
  quit(status = 1)
}

.libPaths(c(library_dir, .libPaths()))
Sys.setenv(VDAR_SOURCE_ROOT = root)
results <- testthat::test_dir(file.path(root, "tests", "testthat"),
                              package = "vdar", load_package = "installed",
                              stop_on_failure = FALSE, reporter = "summary")
counts <- as.data.frame(results)
failed <- sum(counts$failed) + sum(counts$error)
passed <- sum(counts$passed)
cat(sprintf("\n%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)

# Runs the whole test suite against a fresh build of this source tree:
#
#   Rscript tools/test.R [--makevars=FILE] [--installed=LIBRARY] [--filter=REGEX]
#
# By default the package is installed into a temporary library first, so
# the tests always see the code in the tree; --makevars passes a user
# Makevars file to that build (as for the sanitizer builds), and
# --installed tests the copy already installed in LIBRARY instead.
# --filter runs only the test files whose names (test-NAME.R) match REGEX.
# The build runs in a temporary copy of the tree: no object file, library
# or src/Makevars is left in the tree, and a developer's own build there is
# left as it was. Run from the repository's root. Ends with the line
# "N passed, N failed" and a non-zero exit status when any test failed.
args <- commandArgs(trailingOnly = TRUE)
option <- function(name) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[[1]]) else ""
}
root <- normalizePath(".")
library_dir <- option("installed")

# The tree without its version control, former check directories and
# tarballs, copied to a temporary directory to build from.
copy_of_tree <- function(root) {
  copy <- file.path(tempfile("vdar-src-"), "vdar")
  dir.create(copy, recursive = TRUE)
  entries <- list.files(root, all.files = TRUE, no.. = TRUE)
  entries <- entries[!grepl("^(\\.git|.*\\.Rcheck|.*\\.tar\\.gz)$", entries)]
  file.copy(file.path(root, entries), copy, recursive = TRUE)
  copy
}

if (!nzchar(library_dir)) {
  library_dir <- tempfile("vdar-lib-")
  dir.create(library_dir)
  source_dir <- copy_of_tree(root)
  env <- character(0)
  flags <- character(0)
  makevars <- option("makevars")
  if (nzchar(makevars)) {
    # A sanitizer build may load only under LD_PRELOAD: skip the load test.
    env <- paste0("R_MAKEVARS_USER=", normalizePath(makevars))
    flags <- "--no-test-load"
  }
  log <- suppressWarnings(system2(
    file.path(R.home("bin"), "R"),
    c("CMD", "INSTALL", "--preclean", flags,
      paste0("--library=", shQuote(library_dir)), shQuote(source_dir)),
    stdout = TRUE, stderr = TRUE, env = env))
  unlink(dirname(source_dir), recursive = TRUE)
  if (!is.null(attr(log, "status")) && attr(log, "status") != 0) {
    cat(log, sep = "\n")
    cat("installing the package failed\n0 passed, 1 failed\n")
    quit(status = 1)
  }
}

.libPaths(c(normalizePath(library_dir), .libPaths()))
Sys.setenv(VDAR_SOURCE_ROOT = root)
# The suite run here is the developers' own: tests skipped on CRAN run too.
if (!nzchar(Sys.getenv("NOT_CRAN"))) Sys.setenv(NOT_CRAN = "true")
filter <- option("filter")
results <- testthat::test_dir(file.path(root, "tests", "testthat"),
                              filter = if (nzchar(filter)) filter,
                              package = "vdar", load_package = "installed",
                              stop_on_failure = FALSE, reporter = "summary")
counts <- as.data.frame(results)
failed <- sum(counts$failed) + sum(counts$error)
passed <- sum(counts$passed)
cat(sprintf("\n%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)

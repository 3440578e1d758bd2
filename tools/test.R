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
# left as it was. Run from the repository's root. Prints a line for each
# test file (its passed, failed and skipped expectations, its warnings and
# seconds), each failure, warning and skip of the file in full below it,
# and ends with the line "N passed, N failed" and a non-zero exit status
# when any test failed.
args <- commandArgs(trailingOnly = TRUE)
option <- function(name) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[[1]]) else ""
}
source(file.path("tools", "tree.R"))
root <- source_root()
if (!requireNamespace("testthat", quietly = TRUE)) {
  cat("the tests need the R package testthat:",
      "install.packages(\"testthat\") or apt-get install r-cran-testthat\n",
      "0 passed, 1 failed\n")
  quit(status = 1)
}
library_dir <- option("installed")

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
  log <- r_cmd(c("INSTALL", "--preclean", flags,
                 paste0("--library=", shQuote(library_dir)), shQuote(source_dir)),
               env = env)
  unlink(dirname(source_dir), recursive = TRUE)
  if (attr(log, "status") != 0) {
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

# One line per test file with its counts and seconds, followed in full by
# each failure, error and warning of the file and the reason of each skip.
FileReporter <- R6::R6Class("FileReporter", inherit = testthat::Reporter,
  public = list(
    file = NULL, counts = NULL, details = NULL, started = NULL,
    start_file = function(file) {
      self$file <- basename(file)
      self$counts <- c(passed = 0, failed = 0, skipped = 0, warnings = 0)
      self$details <- character(0)
      self$started <- proc.time()[["elapsed"]]
    },
    add_result = function(context, test, result) {
      kind <- if (inherits(result, c("expectation_failure", "expectation_error"))) "failed"
        else if (inherits(result, "expectation_skip")) "skipped"
        else if (inherits(result, "expectation_warning")) "warnings"
        else "passed"
      self$counts[[kind]] <- self$counts[[kind]] + 1
      if (kind == "passed") return(invisible())
      where <- if (!is.null(result$srcref)) {
        paste0(" (line ", result$srcref[[1]], ")")
      } else ""
      text <- conditionMessage(result)
      if (kind == "failed" && inherits(result$trace, "rlang_trace")) {
        text <- c(text, "Backtrace:", format(result$trace))
      }
      label <- c(failed = "FAILED", skipped = "skipped", warnings = "warning")[[kind]]
      self$details <- c(self$details,
                        paste0("  ", label, ": ", test, where, ":"),
                        paste0("    ", unlist(strsplit(text, "\n"))))
    },
    end_file = function() {
      n <- self$counts
      self$cat_line(sprintf("%-28s %6d passed, %d failed, %d skipped, %d warnings (%.1f s)",
                            self$file, n[["passed"]], n[["failed"]],
                            n[["skipped"]], n[["warnings"]],
                            proc.time()[["elapsed"]] - self$started))
      if (length(self$details)) self$cat_line(paste(self$details, collapse = "\n"))
    }
  ))
results <- testthat::test_dir(file.path(root, "tests", "testthat"),
                              filter = if (nzchar(filter)) filter,
                              package = "vdar", load_package = "installed",
                              stop_on_failure = FALSE, reporter = FileReporter$new())
counts <- as.data.frame(results)
failed <- sum(counts$failed) + sum(counts$error)
passed <- sum(counts$passed)
cat(sprintf("\n%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)

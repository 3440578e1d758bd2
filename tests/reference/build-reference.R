# Builds the straightforward reference methods (literal_windows.cpp, with
# its R routines in literal_routines.cpp) into a shared library of their
# own, literal_windows, and loads it. Used by the differential tests, the
# R-level fuzzer and the benchmark; shipped with the tests, never compiled
# into the package. Everything it needs is in this folder (sources, their
# rounding rules, their Makevars), so it builds wherever the tests run: from
# the source tree, or from the copy of tests/ that R CMD check runs.
#
#   source(file.path(root, "tests", "reference", "build-reference.R"))
#   build_reference(root)
#
# where root is the folder that holds tests/reference/ (the repository's
# root, or the check folder vdar.Rcheck); afterwards .Call("literal_vdpg",
# x, tolerance, max_half_width, PACKAGE = "literal_windows") and likewise
# "literal_vdp2w", with the arguments of vdpg and vdp2w. The build happens
# in build_dir (by default a folder of the R session's temporary directory,
# removed with it), so nothing is written beside the sources.
build_reference <- function(root, build_dir = tempfile("vdar-reference-")) {
  dir.create(build_dir, showWarnings = FALSE, recursive = TRUE)
  sources <- c("literal_windows.cpp", "literal_routines.cpp")
  files <- c(sources, "literal_windows.h", "literal_rounding.h", "Makevars")
  copied <- file.copy(file.path(root, "tests", "reference", files),
                      build_dir, overwrite = TRUE)
  if (!all(copied)) {
    stop("the reference's files are not all in ",
         file.path(root, "tests", "reference"), ": missing ",
         paste(files[!copied], collapse = ", "), call. = FALSE)
  }
  library_file <- file.path(build_dir,
                            paste0("literal_windows", .Platform$dynlib.ext))
  old <- setwd(build_dir)
  on.exit(setwd(old))
  log <- suppressWarnings(system2(
    file.path(R.home("bin"), "R"),
    c("CMD", "SHLIB", "-o", basename(library_file), sources),
    stdout = TRUE, stderr = TRUE))
  if (!file.exists(library_file)) {
    stop("building the reference library failed:\n",
         paste(log, collapse = "\n"), call. = FALSE)
  }
  dyn.load(library_file)
  invisible(library_file)
}

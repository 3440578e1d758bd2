# Builds the straightforward reference methods (literal_windows.cpp, with
# its R routines in literal_routines.cpp) into a shared library of their
# own, literal_windows, and loads it. Used by the differential tests, the
# R-level fuzzer and the benchmark; never part of the package.
#
#   source(file.path(root, "tests", "reference", "build-reference.R"))
#   build_reference(root)
#
# where root is the repository's root; afterwards .Call("literal_vdpg", x,
# tolerance, max_half_width, PACKAGE = "literal_windows") and likewise
# "literal_vdp2w", with the arguments of vdpg and vdp2w.
build_reference <- function(root, build_dir = tempfile("vdar-reference-")) {
  dir.create(build_dir, showWarnings = FALSE, recursive = TRUE)
  sources <- c("literal_windows.cpp", "literal_routines.cpp")
  copied <- file.copy(
    c(file.path(root, "tests", "reference", c(sources, "literal_windows.h")),
      # The package's floating-point guards bind the reference too.
      file.path(root, "src", "floating_point.h")),
    build_dir, overwrite = TRUE)
  if (!all(copied)) {
    stop("the reference's sources are not all under ", root, call. = FALSE)
  }
  # The reference must round exactly as vdar defines it too: no contraction.
  writeLines(c("CXX_STD = CXX17", "PKG_CXXFLAGS = -ffp-contract=off"),
             file.path(build_dir, "Makevars"))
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

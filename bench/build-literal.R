# Builds the straightforward reference methods (bench/literal_windows.cpp)
# into a shared library of their own and loads it. Used by the benchmark
# and by the differential tests; never part of the package.
#
#   source("bench/build-literal.R"); build_literal("bench")
#
# afterwards .Call("literal_vdpg", x, tolerance, max_half_width,
# PACKAGE = "literal_windows") and likewise "literal_vdp2w".
build_literal <- function(bench_dir, build_dir = tempfile("vdar-literal-")) {
  dir.create(build_dir, showWarnings = FALSE, recursive = TRUE)
  file.copy(file.path(bench_dir, "literal_windows.cpp"), build_dir,
            overwrite = TRUE)
  # The reference must round exactly as prescribed too: no contraction.
  writeLines("PKG_CXXFLAGS = -ffp-contract=off", file.path(build_dir, "Makevars"))
  old <- setwd(build_dir)
  on.exit(setwd(old))
  log <- system2(file.path(R.home("bin"), "R"),
                 c("CMD", "SHLIB", "literal_windows.cpp"),
                 stdout = TRUE, stderr = TRUE)
  library_file <- file.path(build_dir,
                            paste0("literal_windows", .Platform$dynlib.ext))
  if (!file.exists(library_file)) {
    stop("building the reference library failed:\n",
         paste(log, collapse = "\n"), call. = FALSE)
  }
  dyn.load(library_file)
  invisible(library_file)
}

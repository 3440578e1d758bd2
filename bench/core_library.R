# The package's core (src/*.cpp without the entry points) with the glue of
# bench/bench_routines.cpp, as a library of its own for the benchmarks
# (bench/benchmark.R, bench/paths.R):
#
#   source(file.path(root, "bench", "core_library.R"))
#   build_core_library(root, "vdar_bench", c("-DVDAR_PORTABLE_ONLY"))
#
# whose routines are then .Call("bench_vdpg", x, tolerance, m, poll,
# PACKAGE = name) and the like. defines are added to the preprocessor's
# flags, as a user Makevars adds the build-time switches of
# src/path_router.cpp. Returns the compiler's command line for
# bench_routines.cpp (invisibly); load = FALSE builds without loading and
# returns the library's path.
build_core_library <- function(root, name = "vdar_bench",
                               defines = character(0), load = TRUE) {
  build_dir <- tempfile("vdar-bench-")
  dir.create(build_dir)
  src <- file.path(root, "src")
  core <- setdiff(list.files(src, pattern = "\\.cpp$"), "entry_points.cpp")
  file.copy(file.path(src, c(core, list.files(src, pattern = "\\.h$"))),
            build_dir)
  file.copy(file.path(root, "bench", "bench_routines.cpp"), build_dir)
  makevars <- gsub("@FP_CONTRACT_FLAG@", "-ffp-contract=off",
                   readLines(file.path(src, "Makevars.in")), fixed = TRUE)
  if (length(defines)) {
    makevars <- c(makevars, paste("PKG_CPPFLAGS =", paste(defines, collapse = " ")))
  }
  if (any(grepl("@[A-Z_]+@", makevars))) {
    stop("src/Makevars.in has a placeholder the benchmark does not know",
         call. = FALSE)
  }
  writeLines(makevars, file.path(build_dir, "Makevars"))
  old <- setwd(build_dir)
  on.exit(setwd(old))
  library_file <- paste0(name, .Platform$dynlib.ext)
  log <- suppressWarnings(system2(
    file.path(R.home("bin"), "R"),
    c("CMD", "SHLIB", "-o", library_file, core, "bench_routines.cpp"),
    stdout = TRUE, stderr = TRUE))
  if (!file.exists(library_file)) {
    stop("building the benchmark's copy of the core failed:\n",
         paste(log, collapse = "\n"), call. = FALSE)
  }
  if (!load) return(file.path(build_dir, library_file))
  dyn.load(file.path(build_dir, library_file))
  compile_line <- grep("bench_routines.cpp", log, value = TRUE, fixed = TRUE)
  invisible(compile_line[1])
}

# Builds tests/reference/core_hooks.cpp with the package's
# src/path_router.cpp, src/long_window_energy.cpp,
# src/short_window_means.cpp, src/narrow_window_means.cpp,
# src/direct_search.cpp, src/start_chain_search.cpp and headers into a
# library of its own, vdar_core_hooks, and loads it (see core_hooks.cpp).
# source_dir is the package's source folder (the one holding src/); the
# build happens in a temporary folder. defines are build-time switches (as
# a user Makevars sets them for the package): none, the router's defaults.
build_core_hooks <- function(source_dir, reference_dir, defines = character(0),
                              build_dir = tempfile("vdar-hooks-")) {
  dir.create(build_dir, showWarnings = FALSE, recursive = TRUE)
  src <- file.path(source_dir, "src")
  headers <- list.files(src, pattern = "\\.h$")
  core <- c("path_router.cpp", "long_window_energy.cpp", "short_window_means.cpp",
            "narrow_window_means.cpp", "direct_search.cpp",
            "start_chain_search.cpp")
  copied <- c(file.copy(file.path(src, c(core, headers)), build_dir),
              file.copy(file.path(reference_dir, "core_hooks.cpp"), build_dir))
  if (!all(copied)) stop("the core hooks' sources are not all at hand", call. = FALSE)
  writeLines(c("CXX_STD = CXX17", "PKG_CXXFLAGS = -ffp-contract=off",
               paste("PKG_CPPFLAGS =", paste(defines, collapse = " "))),
             file.path(build_dir, "Makevars"))
  library_file <- file.path(build_dir, paste0("vdar_core_hooks", .Platform$dynlib.ext))
  old <- setwd(build_dir)
  on.exit(setwd(old))
  log <- suppressWarnings(system2(
    file.path(R.home("bin"), "R"),
    c("CMD", "SHLIB", "-o", basename(library_file), "core_hooks.cpp", core),
    stdout = TRUE, stderr = TRUE))
  if (!file.exists(library_file)) {
    stop("building the core hooks failed:\n", paste(log, collapse = "\n"),
         call. = FALSE)
  }
  dyn.load(library_file)
  invisible(library_file)
}

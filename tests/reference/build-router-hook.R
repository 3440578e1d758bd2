# Builds tests/reference/router_hook.cpp with the package's
# src/path_router.cpp and headers into a library of its own, vdar_router,
# and loads it (see router_hook.cpp). source_dir is the package's source
# folder (the one holding src/); the build happens in a temporary folder.
# The defines are the build's own switches (as a user Makevars sets them
# for the package), so that the hook shows the router of that build.
build_router_hook <- function(source_dir, reference_dir, defines = character(0),
                              build_dir = tempfile("vdar-router-")) {
  dir.create(build_dir, showWarnings = FALSE, recursive = TRUE)
  src <- file.path(source_dir, "src")
  headers <- list.files(src, pattern = "\\.h$")
  copied <- c(file.copy(file.path(src, c("path_router.cpp", headers)), build_dir),
              file.copy(file.path(reference_dir, "router_hook.cpp"), build_dir))
  if (!all(copied)) stop("the router hook's sources are not all at hand", call. = FALSE)
  writeLines(c("CXX_STD = CXX17",
               paste("PKG_CPPFLAGS =", paste(defines, collapse = " "))),
             file.path(build_dir, "Makevars"))
  library_file <- file.path(build_dir, paste0("vdar_router", .Platform$dynlib.ext))
  old <- setwd(build_dir)
  on.exit(setwd(old))
  log <- suppressWarnings(system2(
    file.path(R.home("bin"), "R"),
    c("CMD", "SHLIB", "-o", basename(library_file), "router_hook.cpp",
      "path_router.cpp"),
    stdout = TRUE, stderr = TRUE))
  if (!file.exists(library_file)) {
    stop("building the router hook failed:\n", paste(log, collapse = "\n"),
         call. = FALSE)
  }
  dyn.load(library_file)
  invisible(library_file)
}

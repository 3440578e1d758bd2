# Shared by tools/test.R and tools/install.R, which run from the
# repository's root: the tree to build from, copied so that a build leaves
# no object file, library or src/Makevars in it.

source_root <- function() {
  root <- normalizePath(".")
  description <- file.path(root, "DESCRIPTION")
  if (!file.exists(description) ||
      !identical(unname(read.dcf(description, "Package")[1, 1]), "vdar")) {
    stop("run this from the root of the vdar repository", call. = FALSE)
  }
  root
}

# The tree without its version control, former check directories and
# tarballs, copied to a temporary directory; returns the copy's path.
copy_of_tree <- function(root) {
  copy <- file.path(tempfile("vdar-src-"), "vdar")
  dir.create(copy, recursive = TRUE)
  entries <- list.files(root, all.files = TRUE, no.. = TRUE)
  entries <- entries[!grepl("^(\\.git|.*\\.Rcheck|.*\\.tar\\.gz|vdar-demo)$", entries)]
  file.copy(file.path(root, entries), copy, recursive = TRUE)
  copy
}

# Runs R CMD with ARGS; returns its output, with the exit status as the
# attribute "status" (0 when it succeeded).
r_cmd <- function(args, env = character(0)) {
  log <- suppressWarnings(system2(file.path(R.home("bin"), "R"), c("CMD", args),
                                  stdout = TRUE, stderr = TRUE, env = env))
  attr(log, "status") <- if (is.null(attr(log, "status"))) 0L else attr(log, "status")
  log
}

# Installs the package from this tree, for root and for any other user:
#
#   Rscript tools/install.R [--library=DIR]
#
# Without --library it installs into the first library R searches that the
# user may write to (R CMD INSTALL takes the first, writable or not).
# Where there is none (a user who is not root, on a machine whose site
# libraries belong to root), it creates the user's personal library, the
# folder R_LIBS_USER names (~/R/<platform>-library/<version> by default),
# which R searches first in every later session once it exists.
#
# When knitr, rmarkdown and pandoc are there, it builds the package's
# tarball first, which builds the vignettes, and installs from that, so
# that vignette("vdar") finds them; otherwise it installs without them and
# says what adds them. It builds in a temporary copy of the tree, so no
# object file or tarball is left in it. Run from the repository's root.
source(file.path("tools", "tree.R"))
args <- commandArgs(trailingOnly = TRUE)
root <- source_root()

fail <- function(...) {
  cat(..., "\n", sep = "")
  quit(status = 1)
}

writable <- function(dir) dir.exists(dir) && file.access(dir, 2) == 0

# The library to install into, and whether it was created here.
choose_library <- function(args) {
  given <- sub("^--library=", "", grep("^--library=", args, value = TRUE))
  if (length(given)) {
    dir.create(given[[1]], recursive = TRUE, showWarnings = FALSE)
    if (!writable(given[[1]])) fail("cannot write to the library ", given[[1]])
    return(list(path = normalizePath(given[[1]]), created = FALSE, given = TRUE))
  }
  open <- Filter(writable, .libPaths())
  if (length(open)) return(list(path = open[[1]], created = FALSE, given = FALSE))
  personal <- strsplit(Sys.getenv("R_LIBS_USER"), .Platform$path.sep, fixed = TRUE)[[1]]
  personal <- path.expand(personal[nzchar(personal)])
  if (!length(personal)) {
    fail("no library in .libPaths() is writable and R_LIBS_USER is empty: ",
         "set R_LIBS_USER to a folder of your own, or give --library=DIR")
  }
  dir.create(personal[[1]], recursive = TRUE, showWarnings = FALSE)
  if (!writable(personal[[1]])) {
    fail("no library in .libPaths() is writable, and the personal library ",
         personal[[1]], " (R_LIBS_USER) cannot be created: set HOME or ",
         "R_LIBS_USER to a folder of your own, or give --library=DIR")
  }
  list(path = normalizePath(personal[[1]]), created = TRUE, given = FALSE)
}

# What building the vignettes lacks here: none of it when it can be done.
vignette_needs <- function() {
  missing <- Filter(function(p) !requireNamespace(p, quietly = TRUE),
                    c("knitr", "rmarkdown"))
  if (!"rmarkdown" %in% missing && !rmarkdown::pandoc_available()) {
    missing <- c(missing, "pandoc")
  }
  missing
}

destination <- choose_library(args)
workspace <- tempfile("vdar-install-")
dir.create(workspace)
source_dir <- copy_of_tree(root)
lacking <- vignette_needs()
target <- source_dir
note <- ""
if (!length(lacking)) {
  # R CMD build writes the tarball into the current folder.
  owd <- setwd(workspace)
  log <- r_cmd(c("build", shQuote(source_dir)))
  setwd(owd)
  tarball <- list.files(workspace, "^vdar_.*\\.tar\\.gz$", full.names = TRUE)
  if (attr(log, "status") == 0 && length(tarball) == 1) {
    target <- tarball
  } else {
    note <- paste0("building the vignettes failed:\n",
                   paste(tail(log, 15), collapse = "\n"), "\n")
  }
}
log <- r_cmd(c("INSTALL", paste0("--library=", shQuote(destination$path)), shQuote(target)))
unlink(c(workspace, dirname(source_dir)), recursive = TRUE)
if (attr(log, "status") != 0) {
  fail(paste(log, collapse = "\n"), "\ninstalling vdar into ", destination$path, " failed")
}

if (destination$created) {
  cat("created the personal library ", destination$path, " (R_LIBS_USER): ",
      "R searches it in every later session\n", sep = "")
}
cat("installed vdar into ", destination$path, "\n", sep = "")
if (destination$given) {
  cat("R finds it there when that folder is in R_LIBS or .libPaths()\n")
}
if (identical(target, source_dir)) {
  cat(note, "installed without its vignettes",
      if (length(lacking)) paste0(" (building them needs ", paste(lacking, collapse = ", "), ")"),
      "; to add them, install knitr, rmarkdown and pandoc ",
      "(Debian, Ubuntu: apt-get install r-cran-knitr r-cran-rmarkdown pandoc) ",
      "and run Rscript tools/install.R again\n", sep = "")
} else {
  cat("with its vignettes: vignette(\"vdar\") opens the guide\n")
}

# The compiled straightforward methods from bench/, for differential tests
# at sizes where the R versions would be too slow. Available when the tests
# run from the source tree (tools/test.R sets VDAR_SOURCE_ROOT); the tests
# that need them are skipped elsewhere, as under R CMD check.
reference_available <- local({
  state <- NA
  function() {
    if (!is.na(state)) return(state)
    root <- Sys.getenv("VDAR_SOURCE_ROOT", "")
    bench <- if (nzchar(root)) file.path(root, "bench") else
      file.path(testthat::test_path(), "..", "..", "bench")
    state <<- file.exists(file.path(bench, "literal_windows.cpp"))
    if (state) {
      build <- new.env()
      sys.source(file.path(bench, "build-literal.R"), envir = build)
      build$build_literal(bench)
    }
    state
  }
})

skip_without_reference <- function() {
  if (!reference_available()) skip("bench/literal_windows.cpp is not available")
}

reference_vdpg <- function(x, tolerance, max_half_width) {
  .Call("literal_vdpg", x, tolerance, as.integer(max_half_width),
        PACKAGE = "literal_windows")
}

reference_vdp2w <- function(x, tolerance, max_half_width) {
  .Call("literal_vdp2w", x, tolerance, as.integer(max_half_width),
        PACKAGE = "literal_windows")
}

# The compiled straightforward methods of tests/reference/, for differential
# tests at sizes where the R versions would be too slow. Available when the
# tests run from the source tree (tools/test.R sets VDAR_SOURCE_ROOT); the
# tests that need them are skipped elsewhere, as under R CMD check, where
# tests/reference/ is left out of the package.
reference_available <- local({
  state <- NA
  function() {
    if (!is.na(state)) return(state)
    root <- Sys.getenv("VDAR_SOURCE_ROOT", "")
    if (!nzchar(root)) root <- file.path(testthat::test_path(), "..", "..")
    script <- file.path(root, "tests", "reference", "build-reference.R")
    state <<- file.exists(script) &&
      file.exists(file.path(root, "src", "floating_point.h"))
    if (state) {
      build <- new.env()
      sys.source(script, envir = build)
      build$build_reference(root)
    }
    state
  }
})

skip_without_reference <- function() {
  if (!reference_available()) skip("the reference methods (tests/reference/) are not available")
}

reference_vdpg <- function(x, tolerance, max_half_width) {
  .Call("literal_vdpg", x, tolerance, as.integer(max_half_width),
        PACKAGE = "literal_windows")
}

reference_vdp2w <- function(x, tolerance, max_half_width) {
  .Call("literal_vdp2w", x, tolerance, as.integer(max_half_width),
        PACKAGE = "literal_windows")
}

# Both native routines against the reference on one series: the map of
# its one-column matrix and the smoothed values, bit for bit.
expect_routines_match_reference <- function(x, tolerance, max_half_width,
                                            info = NULL) {
  column <- matrix(x)
  expect_identical(native_vdp2w(column, tolerance, max_half_width),
                   reference_vdp2w(column, tolerance, max_half_width),
                   info = info)
  expect_bits(native_vdpg(x, tolerance, max_half_width),
              reference_vdpg(x, tolerance, max_half_width), info = info)
}

# The compiled straightforward methods of tests/reference/, for differential
# tests at sizes where the R versions would be too slow. tests/reference/
# ships with the tests and is built, once a session, the first time a test
# asks: from the source tree (tools/test.R) and from the check folder of
# R CMD check alike, which both hold it beside tests/testthat/. A build that
# fails is an error, not a skip: the comparisons must not quietly vanish.
reference_available <- local({
  state <- NA
  function() {
    if (!is.na(state)) return(state)
    root <- file.path(testthat::test_path(), "..", "..")
    script <- file.path(root, "tests", "reference", "build-reference.R")
    if (!file.exists(script)) return(state <<- FALSE)
    build <- new.env()
    sys.source(script, envir = build)
    build$build_reference(root)
    state <<- TRUE
  }
})

# Only tests/testthat/ copied without the folder beside it skips here.
skip_without_reference <- function() {
  if (!reference_available()) {
    skip("tests/reference/ is not beside tests/testthat/: the reference methods cannot be built")
  }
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

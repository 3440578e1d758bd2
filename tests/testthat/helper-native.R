# Direct calls of the native routines, bypassing the R functions' checks.
native_vdpg <- function(x, tolerance, max_half_width) {
  .Call("vdpg", x, tolerance, max_half_width, PACKAGE = "vdar")
}

native_vdp2w <- function(x, tolerance, max_half_width) {
  .Call("vdp2w", x, tolerance, max_half_width, PACKAGE = "vdar")
}

# identical() treats -0.0 and +0.0 as equal; the package promises bits.
expect_bits <- function(object, expected, info = NULL) {
  expect_identical(object, expected, info = info)
  expect_true(identical(object, expected, num.eq = FALSE),
              info = paste(c(info, "signs of zeros differ"), collapse = ": "))
}

# A random max_half_width: mostly small, sometimes past the series' end.
random_max_half_width <- function(n) {
  sample(c(-2:3, sample(4:(n + 8), 2)), 1)
}

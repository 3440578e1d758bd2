vdpg <- function(x, tolerance = 0.05, max_half_width = 10) {
  x <- check_numeric(x, "x")
  tolerance <- check_tolerance(tolerance)
  max_half_width <- check_max_half_width(max_half_width)
  n <- length(x)
  if (n > .Machine$integer.max) {
    stop("'x' must have at most .Machine$integer.max elements", call. = FALSE)
  }
  # Every half-width above n + 2 reaches past both ends of the series and
  # smooths exactly as n + 2 does; capping it keeps the native work buffers
  # at the size of the series.
  max_half_width <- as.integer(min(max_half_width, n + 2))
  x[] <- .Call("vdpg", x, tolerance, max_half_width, PACKAGE = "vdar")
  x
}

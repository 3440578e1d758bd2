# Argument checks shared by vdpg() and vdp2w(). Each returns the value in the
# storage mode the native routines expect, or stops with a message that
# names the argument.

check_numeric <- function(x, what) {
  if (!(is.numeric(x) || is.logical(x))) {
    stop(sprintf("'%s' must be numeric (double, integer or logical)", what),
         call. = FALSE)
  }
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

check_tolerance <- function(tolerance) {
  if (!is.numeric(tolerance) || length(tolerance) != 1L || is.na(tolerance)) {
    stop("'tolerance' must be a single number", call. = FALSE)
  }
  as.double(tolerance)
}

check_max_half_width <- function(max_half_width) {
  ok <- is.numeric(max_half_width) && length(max_half_width) == 1L &&
    !is.na(max_half_width) && max_half_width >= 1 &&
    max_half_width <= .Machine$integer.max &&
    max_half_width == trunc(max_half_width)
  if (!ok) {
    stop("'max_half_width' must be a single whole number between 1 and ",
         ".Machine$integer.max", call. = FALSE)
  }
  as.integer(max_half_width)
}

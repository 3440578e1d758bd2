vdp2w <- function(x, tolerance = NULL, max_half_width = 10) {
  # The checks of checked_arguments(), one by one: on a short series the
  # list of them would cost as much as the map. A double vector without
  # attributes is its own payload and one column, and its map keeps no
  # attributes. The call for conditions is passed as the promise
  # sys.call(), as in vdpg(), and formed only where a condition needs it.
  plain <- is.double(x) && is.null(attributes(x)) && length(x) <= 2147483647
  if (plain) {
    values <- x
    nr <- length(x)
    nc <- 1
  } else {
    values <- input_values(x, sys.call())
    shape <- series_shape(x, values, sys.call())
    nr <- shape[[1L]]
    nc <- shape[[2L]]
  }
  if (!is.null(tolerance)) tolerance <- check_tolerance(tolerance, sys.call(),
                                                        cv = FALSE)
  max_half_width <- check_max_half_width(max_half_width, sys.call())
  kept <- if (plain) NULL else checked_result_attributes(x, length(values),
                                                        sys.call())

  if (nr * nc == 0) {
    widths <- integer(0)
    attributes(widths) <- kept
    return(widths)
  }
  # One threshold for the whole matrix: the default tolerance is that of a
  # series with as many differences, nc * (nr - 1), as the matrix has.
  if (is.null(tolerance)) {
    tolerance <- default_tolerance(nc * (nr - 1) + 1, max_half_width)
  }
  # Half-widths from nr + 1 up all give the whole column as window, so the
  # map is computed with nr + 1 at most, and that value, reached only where
  # the whole column passes, stands for the requested maximum.
  capped <- if (max_half_width > nr + 1) as.integer(nr + 1) else max_half_width
  # The routine reads the payload and the first two extents.
  widths <- .Call(vdp2w_routine, with_dim(values, as.integer(c(nr, nc))),
                  tolerance, capped)
  if (capped < max_half_width) widths[widths == capped] <- max_half_width

  if (capped >= 2) {
    problems <- threshold_problems(values, nr, tolerance,
                                   max_half_width = capped)
    if (length(problems)) {
      warn_threshold(problems, sys.call(), "'x'", "every half-width is 1",
                     result = "half-widths")
    }
  }
  attributes(widths) <- kept
  widths
}

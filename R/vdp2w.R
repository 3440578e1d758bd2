vdp2w <- function(x, tolerance = NULL, max_half_width = 10) {
  call <- sys.call()
  arguments <- checked_arguments(call, x, tolerance, max_half_width)
  values <- arguments$values
  nr <- arguments$nr
  nc <- arguments$nc
  max_half_width <- arguments$max_half_width
  kept <- checked_result_attributes(x, length(values), call)

  if (nr * nc == 0) {
    widths <- integer(0)
    attributes(widths) <- kept
    return(widths)
  }
  # One threshold for the whole matrix: the default tolerance is that of a
  # series with as many differences, nc * (nr - 1), as the matrix has.
  tolerance <- series_tolerance(arguments$tolerance, nc * (nr - 1) + 1,
                                max_half_width)
  # Half-widths from nr + 1 up all give the whole column as window, so the
  # map is computed with nr + 1 at most, and that value, reached only where
  # the whole column passes, stands for the requested maximum.
  capped <- if (max_half_width > nr + 1) as.integer(nr + 1) else max_half_width
  # The routine reads the payload and the first two extents.
  widths <- .Call(vdp2w_routine, with_dim(values, as.integer(c(nr, nc))),
                  tolerance, capped)
  if (capped < max_half_width) widths[widths == capped] <- max_half_width

  if (capped >= 2) {
    warn_threshold(threshold_problems(values, nr, tolerance), call, "'x'",
                   "every half-width is 1", result = "half-widths")
  }
  attributes(widths) <- kept
  widths
}

vdp2w <- function(x, tolerance = NULL, max_half_width = 10) {
  call <- sys.call()
  arguments <- checked_arguments(call, x, tolerance, max_half_width)
  values <- arguments$values
  nr <- arguments$nr
  nc <- arguments$nc
  tolerance <- arguments$tolerance
  max_half_width <- arguments$max_half_width

  if (nr * nc == 0) {
    widths <- integer(0)
    attributes(widths) <- result_attributes(x)
    return(widths)
  }
  # One threshold for the whole matrix: the default tolerance is that of a
  # series with as many differences, nc * (nr - 1), as the matrix has.
  tolerance <- series_tolerance(tolerance, nc * (nr - 1) + 1, max_half_width)
  # Half-widths from nr + 1 up all give the whole column as window, so the
  # map is computed with nr + 1 at most, and that value, reached only where
  # the whole column passes, stands for the requested maximum.
  capped <- as.integer(min(max_half_width, nr + 1))
  # The routine reads the payload and the first two extents.
  if (length(dim(values)) != 2L) values <- with_dim(values, as.integer(c(nr, nc)))
  widths <- .Call("vdp2w", values, tolerance, capped, PACKAGE = "vdar")
  if (capped < max_half_width) widths[widths == capped] <- max_half_width

  if (capped >= 2) {
    warn_threshold(threshold_problems(values, nr, tolerance), call,
                   "every half-width is 1",
                   paste("the energy and the threshold are infinite, so",
                         "every window is acceptable"),
                   na_rm = FALSE)
  }
  attributes(widths) <- result_attributes(x)
  widths
}

vdp2w <- function(x, tolerance = 0.1, max_half_width = 10) {
  x <- check_numeric(x, "x")
  tolerance <- check_tolerance(tolerance)
  max_half_width <- check_max_half_width(max_half_width)
  columns <- as_column_matrix(x)

  # Half-widths from nr + 1 up all give the whole column as window, so the
  # map is computed with nr + 1 at most, and that value, reached only where
  # the whole column passes, stands for the requested maximum.
  capped <- as.integer(min(max_half_width, nrow(columns) + 1))
  widths <- .Call("vdp2w", columns, tolerance, capped, PACKAGE = "vdar")
  if (capped < max_half_width) widths[widths == capped] <- max_half_width

  if (has_undefined_energy(columns)) {
    warning("'x' has missing values (NA or NaN) or neighbouring infinities ",
            "of the same sign: no window is acceptable and every half-width ",
            "is 1; remove or fill the missing values first", call. = FALSE)
  }
  # Same shape and attributes as x: names, dim and dimnames, time base.
  attributes(widths) <- attributes(x)
  widths
}

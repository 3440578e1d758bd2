vdpg <- function(x, tolerance = 0.1, max_half_width = 10) {
  x <- check_numeric(x, "x")
  tolerance <- check_tolerance(tolerance)
  max_half_width <- check_max_half_width(max_half_width)
  columns <- as_column_matrix(x)
  n <- nrow(columns)

  # Every half-width above n + 2 reaches past both ends of the series and
  # smooths exactly as n + 2 does; capping it keeps the native work buffers
  # at the size of the series.
  max_half_width <- as.integer(min(max_half_width, n + 2))
  smooth_column <- function(column) {
    .Call("vdpg", column, tolerance, max_half_width, PACKAGE = "vdar")
  }
  if (ncol(columns) == 1L) {
    smoothed <- smooth_column(columns)
  } else {
    smoothed <- vapply(seq_len(ncol(columns)),
                       function(j) smooth_column(columns[, j]), numeric(n))
  }
  if (has_undefined_energy(columns)) {
    warning("'x' has missing values (NA or NaN) or neighbouring infinities ",
            "of the same sign: the series holding them ",
            if (ncol(columns) > 1L) "are" else "is",
            " returned unsmoothed; remove or fill the missing values first",
            call. = FALSE)
  }
  x[] <- smoothed
  x
}

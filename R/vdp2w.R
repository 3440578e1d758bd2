vdp2w <- function(x, tolerance = 0.05, max_half_width = 10) {
  x <- check_numeric(x, "x")
  tolerance <- check_tolerance(tolerance)
  max_half_width <- check_max_half_width(max_half_width)

  d <- dim(x)
  if (is.null(d)) {
    d <- length(x)
    if (d > .Machine$integer.max) {
      stop("'x' must have at most .Machine$integer.max elements", call. = FALSE)
    }
  }
  nr <- d[1L]
  # Every column of every slice is a column of its own: a vector is one
  # column, an array is the matrix of nr rows and prod(d[-1]) columns.
  nc <- prod(d[-1L])
  if (nc > .Machine$integer.max) {
    stop("'x' has too many columns", call. = FALSE)
  }
  flat <- x
  dim(flat) <- c(nr, as.integer(nc))

  # Half-widths from nr + 1 up all give the whole column as window, so the
  # map is computed with nr + 1 at most and that value stands for the
  # requested maximum.
  capped <- as.integer(min(max_half_width, nr + 1))
  widths <- .Call("vdp2w", flat, tolerance, capped, PACKAGE = "vdar")
  if (capped < max_half_width) widths[widths == capped] <- max_half_width

  if (is.null(dim(x))) {
    widths <- as.vector(widths)
    names(widths) <- names(x)
  } else {
    dim(widths) <- dim(x)
    dimnames(widths) <- dimnames(x)
  }
  widths
}

# The columns of x as a plain double matrix: a vector is one column, and an
# array of more than two dimensions has one column for every column of
# every slice (prod(dim(x)[-1]) of them).
as_column_matrix <- function(x) {
  d <- dim(x)
  nr <- if (is.null(d)) length(x) else d[1L]
  nc <- if (is.null(d)) 1 else prod(d[-1L])
  if (nr > .Machine$integer.max || nc > .Machine$integer.max) {
    stop("'x' must have at most .Machine$integer.max rows and columns",
         call. = FALSE)
  }
  values <- as.double(x)
  dim(values) <- c(nr, nc)
  values
}

# A missing value, or two neighbouring infinities of the same sign, in a
# column of two or more values makes the difference energy undefined: no
# window is then accepted. Say so rather than return unsmoothed data
# silently.
has_undefined_energy <- function(columns) {
  nrow(columns) >= 2L && anyNA(diff(columns))
}

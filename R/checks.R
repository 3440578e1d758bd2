# Argument checks shared by vdpg(), vdp2w() and vdpg_windows(). Every
# condition carries the call of the exported function, as base R's do, so
# that the user sees which function refused an argument or warns.

stop_in <- function(call, ...) stop(simpleError(paste0(...), call))

warn_in <- function(call, ...) warning(simpleWarning(paste0(...), call))

# Classes that only wrap a plain double (or integer) payload: their values
# are the payload itself, and a result of the same shape may keep their
# attributes (the time base and index included).
plain_containers <- c("ts", "mts", "matrix", "array", "zoo", "zooreg", "xts")

is_plain_container <- function(x) all(oldClass(x) %in% plain_containers)

# The values of x as doubles, ready for the native routines, which read the
# payload and (vdp2w) the dim attribute only. A double vector without a
# class, or in a plain container, is used as it is: no copy. Any other
# class is read through its own as.double() method, which knows what its
# doubles stand for (bit64's integer64, for one, stores integers in their
# bits); integer and logical values are converted.
input_values <- function(x, call) {
  if (missing(x)) stop_in(call, "argument \"x\" is missing, with no default")
  if (!(is.numeric(x) || is.logical(x))) {
    stop_in(call, "'x' must be numeric (double, integer or logical)")
  }
  if (is.double(x) && is_plain_container(x)) return(x)
  values <- as.double(x)
  if (!is.double(values) || length(values) != length(x)) {
    stop_in(call, "as.double(x) must give one double for every element ",
            "of 'x'")
  }
  values
}

# The arguments of vdpg(), vdpg_windows() and vdp2w(), checked in the
# order of their formals: the values (see input_values()), the rows and
# columns of the series, the tolerance (NULL for the default), the
# max_half_width as an integer and na.rm (always FALSE for vdp2w()).
checked_arguments <- function(call, x, tolerance, max_half_width,
                              na.rm = FALSE) {
  values <- input_values(x, call)
  shape <- series_shape(x, values, call)
  list(values = values, nr = shape$nr, nc = shape$nc,
       tolerance = check_tolerance(tolerance, call),
       max_half_width = check_max_half_width(max_half_width, call),
       na.rm = check_na_rm(na.rm, call))
}

# Rows and columns of the series in x: a vector is one column, and an array
# of more than two dimensions has one column for every column of every
# slice (prod(dim(x)[-1]) of them).
series_shape <- function(x, values, call) {
  d <- dim(x)
  nr <- if (length(d) == 0L) length(values) else d[1L]
  nc <- if (length(d) == 0L) 1 else prod(d[-1L])
  if (nr > .Machine$integer.max || nc > .Machine$integer.max) {
    stop_in(call, "'x' must have at most .Machine$integer.max rows and ",
            "columns")
  }
  if (nr * nc != length(values)) {
    stop_in(call, "dim(x) does not fit the number of values in 'x'")
  }
  list(nr = as.double(nr), nc = as.double(nc))
}

# NULL stands for the default that adaptive_tolerance() gives each series.
check_tolerance <- function(tolerance, call) {
  if (is.null(tolerance)) return(NULL)
  ok <- is.numeric(tolerance) && length(tolerance) == 1L &&
    !is.na(tolerance) && tolerance >= 0
  if (!ok) {
    stop_in(call, "'tolerance' must be a single non-negative number ",
            "(or NULL for the default)")
  }
  as.double(tolerance)
}

# The tolerance of one series of n values.
series_tolerance <- function(tolerance, n, max_half_width) {
  if (is.null(tolerance)) {
    as.double(adaptive_tolerance(n, as.double(max_half_width)))
  } else {
    tolerance
  }
}

check_max_half_width <- function(max_half_width, call) {
  ok <- is.numeric(max_half_width) && length(max_half_width) == 1L &&
    !is.na(max_half_width) && max_half_width >= 1 &&
    max_half_width <= .Machine$integer.max &&
    max_half_width == trunc(max_half_width)
  if (!ok) {
    stop_in(call, "'max_half_width' must be a single whole number between ",
            "1 and .Machine$integer.max")
  }
  as.integer(max_half_width)
}

check_na_rm <- function(na.rm, call) {
  if (!is.logical(na.rm) || length(na.rm) != 1L || is.na(na.rm)) {
    stop_in(call, "'na.rm' must be TRUE or FALSE")
  }
  na.rm
}

# Argument checks shared by vdpg(), vdp2w() and vdpg_windows(). Every
# condition carries the call of the exported function, as base R's do, so
# that the user sees which function refused an argument or warns.

stop_in <- function(call, ...) {
  stop(simpleError(paste0(..., group_context()), call))
}

warn_in <- function(call, ...) {
  warning(simpleWarning(paste0(..., group_context()), call))
}

# The group a grouped data.table call is computing, as " (in the group
# id = 2)", or "" outside one: a warning given once per group must say
# which group it is about. data.table evaluates `j` in an environment that
# holds the group's values as .BY (dplyr names the group itself). Only a
# condition looks.
group_context <- function() {
  by <- NULL
  for (k in seq_len(sys.nframe())) {
    frame <- parent.frame(k)
    if (exists(".BY", envir = frame, inherits = FALSE) &&
        exists(".SD", envir = frame, inherits = FALSE)) {
      by <- get(".BY", envir = frame, inherits = FALSE)
      break
    }
  }
  if (!is.list(by) || !length(by)) return("")
  values <- vapply(by, function(v) format(v[1L]), "")
  paste0(" (in the group ",
         paste(names(by), values, sep = " = ", collapse = ", "), ")")
}

# Classes that only wrap a plain double (or integer) payload: their values
# are the payload itself, and a result of the same shape may keep their
# attributes (the time base and index included).
plain_containers <- c("ts", "mts", "matrix", "array", "zoo", "zooreg", "xts")

is_plain_container <- function(x) all(oldClass(x) %in% plain_containers)

# The values of x as a double vector without attributes, ready for the
# native routines and for the checks, which must never meet a class: zoo
# and xts align `-`, `==` and `[` on their index, and `[` on a matrix
# picks rows. A double vector without attributes is used as it is; the
# payload of a plain container is taken with its attributes stripped
# (which wraps the payload, without copying it); any other class is read
# through its own as.double() method, which knows what its doubles stand
# for (bit64's integer64, for one, stores integers in their bits);
# integer and logical values are converted.
input_values <- function(x, call, element = NULL) {
  if (missing(x)) stop_in(call, "argument \"x\" is missing, with no default")
  if (is.double(x) && is.null(attributes(x))) return(x)
  what <- element_name(element)
  if (!(is.numeric(x) || is.logical(x))) {
    stop_in(call, what, " must be numeric (double, integer or logical)")
  }
  if (!is.object(x) || is_plain_container(x)) {
    attributes(x) <- NULL
    return(if (is.double(x)) x else as.double(x))
  }
  values <- as.double(x)
  if (!is.double(values) || length(values) != length(x)) {
    stop_in(call, "as.double(", what, ") must give one double for every ",
            "element of ", what)
  }
  attributes(values) <- NULL
  values
}

# How conditions name the input: 'x', or a member of a list x, whose
# label element_label() makes; `columns` (indices, with their names where
# the columns have names) narrows it to columns of a matrix.
element_name <- function(element = NULL, columns = NULL, column_names = NULL) {
  what <- paste0("'x", element, "'")
  if (is.null(columns)) return(what)
  shown <- if (length(columns) > 5L) c(columns[1:5], "...") else columns
  if (!is.null(column_names)) {
    named <- column_names[columns[seq_len(min(5L, length(columns)))]]
    shown[seq_along(named)] <- ifelse(is.na(named) | named == "",
                                      shown[seq_along(named)],
                                      paste0(shown[seq_along(named)], " ('",
                                             named, "')"))
  }
  paste0(if (length(columns) == 1L) "column " else "each of columns ",
         paste(shown, collapse = ", "), " of ", what)
}

# The label of member i of a list whose names are `names`: [["name"]]
# where it has one, [[i]] otherwise.
element_label <- function(i, names = NULL) {
  name <- if (!is.null(names)) names[[i]] else ""
  if (is.na(name) || name == "") paste0("[[", i, "]]") else
    paste0("[[\"", name, "\"]]")
}

# Rows and columns of the series in x, as doubles: a vector is one column,
# and an array of more than two dimensions has one column for every column
# of every slice (prod(dim(x)[-1]) of them). The dim attribute is read
# as it is, since C code can attach one that R's dim<- would refuse.
series_shape <- function(x, values, call, element = NULL) {
  d <- attr(x, "dim", exact = TRUE)
  n <- length(values)
  # The common case, a vector of at most .Machine$integer.max values.
  if (is.null(d) && n <= 2147483647) return(c(n, 1))
  what <- element_name(element)
  if (is.null(d)) {
    nr <- n
    nc <- 1
  } else {
    if (!is.integer(d) || length(d) == 0L || anyNA(d) || any(d < 0L)) {
      stop_in(call, what, " has an invalid 'dim' attribute: it must be ",
              "non-negative integers")
    }
    nr <- as.double(d[1L])
    nc <- if (length(d) == 2L) as.double(d[2L]) else prod(as.double(d[-1L]))
    if (nr * nc != n) {
      stop_in(call, "dim(", what, ") does not fit the number of values in ",
              what)
    }
  }
  # An empty array has no columns to smooth, however many it counts.
  if (n > 0 && (nr > 2147483647 || nc > 2147483647)) {
    stop_in(call, what, " must have at most .Machine$integer.max rows and ",
            "columns")
  }
  c(nr, nc)
}

# NULL stands for the default that adaptive_tolerance() gives each series;
# `cv` says whether "cv" is also taken (by all but vdp2w()).
check_tolerance <- function(tolerance, call, cv = TRUE) {
  if (is.null(tolerance)) return(NULL)
  if (is.double(tolerance) && length(tolerance) == 1L &&
      is.null(attributes(tolerance)) && !is.na(tolerance) && tolerance >= 0) {
    return(tolerance)
  }
  ok <- is.numeric(tolerance) && length(tolerance) == 1L &&
    !is.na(tolerance) && tolerance >= 0
  if (!ok) {
    stop_in(call, "'tolerance' must be a single non-negative number",
            if (cv) ", NULL for the default, or \"cv\"" else
              " (or NULL for the default)")
  }
  as.double(tolerance)
}

# The tolerance of one series of n values smoothed with half-widths up to
# max_half_width (an integer).
series_tolerance <- function(tolerance, n, max_half_width) {
  if (is.null(tolerance)) default_tolerance(n, max_half_width) else tolerance
}

check_max_half_width <- function(max_half_width, call) {
  # The default, which most calls pass, settles every check below at once.
  if (is.double(max_half_width) && length(max_half_width) == 1L &&
      !is.object(max_half_width) && !is.na(max_half_width) &&
      max_half_width == 10) {
    return(10L)
  }
  ok <- is.numeric(max_half_width) && length(max_half_width) == 1L &&
    !is.na(max_half_width) && max_half_width >= 1 &&
    max_half_width <= 2147483647 && max_half_width == trunc(max_half_width)
  if (!ok) {
    stop_in(call, "'max_half_width' must be a single whole number between ",
            "1 and .Machine$integer.max")
  }
  as.integer(max_half_width)
}

check_na_rm <- function(na.rm, call) {
  if (!(is.logical(na.rm) && length(na.rm) == 1L) || is.na(na.rm)) {
    stop_in(call, "'na.rm' must be TRUE or FALSE")
  }
  na.rm
}

# The arguments of vdpg(), vdpg_windows() and vdp2w(), checked in the
# order of their formals: the values (see input_values()), the rows and
# columns of the series, the tolerance (NULL for the default), the
# max_half_width as an integer and na.rm (always FALSE for vdp2w()).
# vdpg() makes the same checks one by one, which saves the list on short
# series.
checked_arguments <- function(call, x, tolerance, max_half_width,
                              na.rm = FALSE) {
  values <- input_values(x, call)
  shape <- series_shape(x, values, call)
  list(values = values, nr = shape[[1L]], nc = shape[[2L]],
       tolerance = check_tolerance(tolerance, call),
       max_half_width = check_max_half_width(max_half_width, call),
       na.rm = check_na_rm(na.rm, call))
}

# The attributes of x that its result keeps (see result_attributes()),
# checked against the result's length first: C code can give an object
# names, dimnames or a time base that do not fit its values, which
# `attributes<-` would refuse with an error naming itself.
checked_result_attributes <- function(x, n, call, element = NULL) {
  if (is.null(attributes(x))) return(NULL)
  what <- element_name(element)
  kept <- result_attributes(x)
  names <- kept$names
  if (!is.null(names) && length(names) != n) {
    stop_in(call, "the names of ", what, " do not fit its values")
  }
  dimnames <- kept$dimnames
  if (!is.null(dimnames)) {
    d <- kept$dim
    fits <- is.list(dimnames) && length(dimnames) == length(d) &&
      all(vapply(seq_along(d), function(k) {
        is.null(dimnames[[k]]) || length(dimnames[[k]]) == d[[k]]
      }, TRUE))
    if (!fits) stop_in(call, "the dimnames of ", what, " do not fit its dim")
  }
  tsp <- kept$tsp
  if (!is.null(tsp)) {
    rows <- if (is.null(kept$dim)) n else kept$dim[[1L]]
    # The rule of R's tsp<-: the end is (rows - 1) periods after the start.
    fits <- is.double(tsp) && length(tsp) == 3L && all(is.finite(tsp)) &&
      tsp[[3L]] > 0 &&
      abs(tsp[[2L]] - tsp[[1L]] - (rows - 1) / tsp[[3L]]) <= 1e-5
    if (!fits) {
      stop_in(call, "the time base (tsp) of ", what, " does not fit its values")
    }
  }
  kept
}

# The arguments of a call with "cv" for either number, checked before any
# member of a list is chosen for.
check_cv_arguments <- function(tolerance, max_half_width, na.rm, call) {
  if (!identical(tolerance, "cv")) {
    if (is.character(tolerance)) tolerance <- -1
    check_tolerance(tolerance, call)
  }
  if (is.character(max_half_width) && !identical(max_half_width, "cv")) {
    stop_in(call, "'max_half_width' must be a single whole number between ",
            "1 and .Machine$integer.max, or \"cv\"")
  }
  if (!is.character(max_half_width)) check_max_half_width(max_half_width, call)
  check_na_rm(na.rm, call)
}

# Evaluates expr, a call made for member `element` of a list x, so that
# its conditions name that member instead of 'x', carry `call`, and its
# warnings are given as they come.
naming_member <- function(expr, call, element) {
  rename <- function(message) {
    gsub("'x'", element_name(element), message, fixed = TRUE)
  }
  withCallingHandlers(
    tryCatch(expr, error = function(e) stop_in(call, rename(conditionMessage(e)))),
    warning = function(w) {
      warn_in(call, rename(conditionMessage(w)))
      invokeRestart("muffleWarning")
    })
}

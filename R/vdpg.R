vdpg <- function(x, tolerance = NULL, max_half_width = 10, na.rm = TRUE) {
  # The call for conditions is passed as the promise sys.call(), which
  # gives this call wherever it is forced; most calls never need it.
  # A list, or a data frame as the list of its columns, is smoothed member
  # by member, "cv" included, so that each member gets its own choice.
  if (is.list(x) && (!is.object(x) || is.data.frame(x))) {
    return(smooth_list(x, tolerance, max_half_width, na.rm, sys.call()))
  }
  if (is.character(tolerance) || is.character(max_half_width)) {
    return(cv_smooth(sys.call(), x, tolerance, max_half_width, na.rm))
  }
  # A double vector without attributes is its own payload.
  plain <- is.double(x) && is.null(attributes(x))
  values <- if (plain) x else input_values(x, sys.call())
  # The checks' calls are saved where the defaults need none.
  if (!is.null(tolerance)) {
    tolerance <- check_tolerance(tolerance, sys.call())
  }
  # The default, which most calls pass, is settled here without a call.
  max_half_width <- if (is.double(max_half_width) &&
                        length(max_half_width) == 1L &&
                        !is.object(max_half_width) &&
                        !is.na(max_half_width) && max_half_width == 10) {
    10L
  } else {
    check_max_half_width(max_half_width, sys.call())
  }
  if (!(is.logical(na.rm) && length(na.rm) == 1L) || is.na(na.rm)) {
    check_na_rm(na.rm, sys.call())
  }
  if (plain) {
    # (smooth_series()'s test, written out: the default takes it on every
    # call. A long series is smoothed first and looked at for missing
    # values only where its result does not rule them out; see
    # smooth_values().)
    if (na.rm && length(values) < long_series && anyNA(values)) {
      return(smooth_series(values, tolerance, max_half_width, TRUE,
                           sys.call()))
    }
    return(smooth_values(values, tolerance, max_half_width, sys.call(),
                         na.rm = na.rm))
  }
  smooth_object(x, values, tolerance, max_half_width, na.rm, sys.call())
}

# Every element of a list smoothed as vdpg() smooths one object, with the
# arguments checked once; the result is a list with the names of x.
# Conditions name the element concerned ('x[[i]]' or 'x[["name"]]').
# With "cv" for either number each element gets its own choice, attached
# to its result as for one series.
smooth_list <- function(x, tolerance, max_half_width, na.rm, call) {
  if (is.character(tolerance) || is.character(max_half_width)) {
    return(cv_list(x, tolerance, max_half_width, na.rm, call, vdpg))
  }
  tolerance <- check_tolerance(tolerance, call)
  max_half_width <- check_max_half_width(max_half_width, call)
  na.rm <- check_na_rm(na.rm, call)
  if (is.data.frame(x)) x <- unclass(x)[seq_along(x)]
  # When every element is a double vector, one look at all the values
  # settles every series that starts with a value that is not tiny, as for
  # the columns of a matrix (see payload_is_moderate()); the default
  # tolerance is then 1 or less, and a series with missing values is no
  # moderate payload.
  moderate <- length(x) > 0 && all(vapply(x, is.double, TRUE)) &&
    sum(lengths(x)) > 0 &&
    payload_is_moderate(unlist(x, use.names = FALSE),
                        if (is.null(tolerance)) 1 else tolerance)
  smoothed <- vector("list", length(x))
  length_before <- -1
  for (i in seq_along(x)) {
    series <- x[[i]]
    if (moderate && is.null(attributes(series))) {
      # A plain series of a moderate list: smooth_series() without the
      # checks it does not need.
      n <- length(series)
      if (n != length_before) {
        capped <- max_half_width
        if (capped > n + 2) capped <- as.integer(n + 2)
        tol <- tolerance
        if (is.null(tol)) tol <- default_tolerance(n, max_half_width)
        length_before <- n
      }
      result <- .Call(vdpg_routine, series, tol, capped)
      # (column_is_moderate(), written out: this runs for every series.)
      if (n >= 2 && capped >= 2 && tol < 1 &&
          abs(.subset2(series, 1L)) < underflow_free_limit) {
        found <- threshold_problems(series, n, tol, result, capped)
        if (length(found)) {
          warn_threshold(found, call, element_name(element_label(i, names(x))),
                         "the series is returned unsmoothed")
        }
      }
      smoothed[[i]] <- result
      next
    }
    plain <- is.double(series) && is.null(attributes(series))
    element <- element_label(i, names(x))
    values <- if (plain) series else input_values(series, call, element)
    smoothed[[i]] <- if (plain) {
      smooth_series(values, tolerance, max_half_width, na.rm, call, element)
    } else {
      smooth_object(series, values, tolerance, max_half_width, na.rm, call,
                    element)
    }
  }
  names(smoothed) <- names(x)
  smoothed
}

# The members of a list (or the columns of a data frame) given to `run`
# (vdpg() or vdpg_windows()) one by one, "cv" included: each member is
# checked as one series is and gets its own choice, and the conditions of
# each name it. The result is a list with the names of x.
cv_list <- function(x, tolerance, max_half_width, na.rm, call, run) {
  if (is.character(tolerance) || is.character(max_half_width)) {
    check_cv_arguments(tolerance, max_half_width, na.rm, call)
  } else {
    check_tolerance(tolerance, call)
    check_max_half_width(max_half_width, call)
    check_na_rm(na.rm, call)
  }
  if (is.data.frame(x)) x <- unclass(x)[seq_along(x)]
  result <- vector("list", length(x))
  for (i in seq_along(x)) {
    element <- element_label(i, names(x))
    member <- x[[i]]
    if (is.list(member) && (!is.object(member) || is.data.frame(member))) {
      stop_in(call, element_name(element), " must be numeric (double, ",
              "integer or logical), not a list")
    }
    input_values(member, call, element)
    result[[i]] <- naming_member(run(member, tolerance, max_half_width, na.rm),
                                 call, element)
  }
  names(result) <- names(x)
  result
}

# An object with attributes: a vector, matrix, array or container, of
# which every column is a series; the result keeps the attributes that fit.
smooth_object <- function(x, values, tolerance, max_half_width, na.rm, call,
                          element = NULL) {
  shape <- series_shape(x, values, call, element)
  kept <- checked_result_attributes(x, length(values), call, element)
  nr <- shape[[1L]]
  nc <- shape[[2L]]
  smoothed <- if (nr * nc == 0) {
    numeric(0)
  } else if (nc == 1) {
    smooth_series(values, tolerance, max_half_width, na.rm, call, element)
  } else {
    # The columns are cut from x itself where its doubles are the values:
    # R reads the values' vector, which wraps them, element by element,
    # at about twice the cost. A plain double matrix is cut by `[`, whose
    # matrix code copies a column faster (4-5 us against 6 for 1000
    # values) than an index sequence does.
    source <- if (is.double(x) && (!is.object(x) || is_plain_container(x)) &&
                  is.null(attr(x, "names", exact = TRUE))) x else values
    dimnames <- attr(x, "dimnames", exact = TRUE)
    column_names <- if (length(dimnames) == 2L) dimnames[[2L]]
    smooth_columns(values, nr, nc, tolerance, max_half_width, na.rm, call,
                   element, source, column_names)
  }
  attributes(smoothed) <- kept
  smoothed
}

# Series of at least this many values have their result checked by
# result_rules_out_problems() before their values are looked at.
long_series <- 2^13

# One series: the bare values, smoothed, with its warnings; with na.rm,
# the values present are smoothed as a series of their own length and the
# missing ones are kept in place.
smooth_series <- function(values, tolerance, max_half_width, na.rm, call,
                          element = NULL, what = element_name(element)) {
  if (!(na.rm && anyNA(values))) {
    return(smooth_values(values, tolerance, max_half_width, call, element,
                         what))
  }
  present <- !is.na(values)
  smoothed <- smooth_values(.subset(values, present), tolerance,
                            max_half_width, call, element, what)
  filled <- values
  filled[present] <- smoothed
  filled
}

# A series of bare values without missing values to drop: the native
# smoother's result, with a warning where the threshold does not mean what
# the tolerance asks for. This is the whole of vdpg() on a plain series,
# so every test costs here. With na.rm, a long series may still hold
# missing values, and is then smoothed again without them: a missing value
# makes the threshold NaN, which no window passes, so a result that
# result_rules_out_problems() accepts proves that there is none, and
# anyNA(), a tenth of a default smooth's time at 1e6 values, is spared
# on the series without.
smooth_values <- function(values, tolerance, max_half_width, call,
                          element = NULL, what = element_name(element),
                          na.rm = FALSE) {
  n <- length(values)
  # Every half-width above n + 2 reaches past both ends of the series and
  # smooths exactly as n + 2 does; capping it keeps the native work
  # buffers at the size of the series.
  capped <- if (max_half_width > n + 2) as.integer(n + 2) else max_half_width
  given <- tolerance
  if (is.null(tolerance)) tolerance <- default_tolerance(n, max_half_width)
  smoothed <- .Call(vdpg_routine, values, tolerance, capped)
  # A series of one value, or no window above half-width 1, leaves nothing
  # for the threshold to decide.
  if (n < 2 || capped < 2) return(smoothed)
  if (n < long_series) {
    # The first test of threshold_problems(), made here without its call:
    # finite values of at most 2^490 in magnitude, of which one is at least
    # 2^-483 or all are equal, have nothing to find. (is.finite() first:
    # a comparison with NaN would be NA.)
    low <- min(values)
    high <- max(values)
    if (is.finite(low) && is.finite(high) && tolerance != Inf &&
        -2^490 <= low && high <= 2^490 &&
        (high >= 2^-483 || low <= -2^-483 || low == high)) {
      return(smoothed)
    }
  } else if (result_rules_out_problems(values, smoothed, capped)) {
    return(smoothed)
  } else if (na.rm && anyNA(values)) {
    return(smooth_series(values, given, max_half_width, TRUE, call,
                         element, what))
  }
  problems <- threshold_problems(values, n, tolerance, smoothed, capped)
  if (length(problems)) {
    warn_threshold(problems, call, what, "the series is returned unsmoothed")
  }
  smoothed
}

# The columns of an nr x nc payload, each smoothed as a series of its own;
# one warning for each kind of problem found, naming the columns.
smooth_columns <- function(values, nr, nc, tolerance, max_half_width, na.rm,
                           call, element = NULL, source = values,
                           column_names = NULL) {
  capped <- if (max_half_width > nr + 2) as.integer(nr + 2) else max_half_width
  tol <- tolerance
  if (is.null(tol)) tol <- default_tolerance(nr, max_half_width)
  # One look at the whole payload settles every column that starts with a
  # value that is not tiny (see payload_is_moderate()); the others are
  # looked at on their own.
  decided <- capped < 2 || nr < 2
  moderate <- !decided && payload_is_moderate(values, tol)
  smoothed <- vector("list", nc)
  # The columns of every kind of problem, by kind.
  problems <- list()
  # Positions as integers where they fit: R indexes with an integer
  # sequence several times faster than with a double one.
  if (nr * nc <= .Machine$integer.max) nr <- as.integer(nr)
  by_matrix_index <- is.double(source) && !is.object(source) &&
    length(dim(source)) == 2L
  for (j in seq_len(nc)) {
    start <- (j - 1L) * nr
    column <- if (by_matrix_index) {
      source[, j]
    } else {
      .subset(source, (start + 1L):(start + nr))
    }
    if (na.rm && anyNA(column)) {
      # Its values present make a series of their own length.
      smoothed[[j]] <- smooth_series(column, tolerance, max_half_width, TRUE,
                                     call, element,
                                     element_name(element, j, column_names))
      next
    }
    result <- .Call(vdpg_routine, column, tol, capped)
    # (column_is_moderate(), written out: this runs for every column.)
    if (!decided && !(moderate && (tol >= 1 || abs(.subset2(column, 1L)) >=
                                     underflow_free_limit)) &&
        (nr < long_series ||
           !result_rules_out_problems(column, result, capped))) {
      for (kind in threshold_problems(column, nr, tol, result, capped)) {
        problems[[kind]] <- c(problems[[kind]], j)
      }
    }
    smoothed[[j]] <- result
  }
  for (kind in names(problems)) {
    warn_threshold(kind, call,
                   element_name(element, problems[[kind]], column_names),
                   "the series concerned are returned unsmoothed")
  }
  unlist(smoothed, use.names = FALSE)
}

# Whether one look at the whole payload shows that no column has a
# threshold problem other than an underflow: all values finite, none
# large enough for an energy or a mean to overflow (see
# threshold_problems()), and a tolerance that is not Inf (which needs
# every column's energy).
payload_is_moderate <- function(values, tolerance) {
  low <- min(values)
  high <- max(values)
  is.finite(low) && is.finite(high) && tolerance != Inf &&
    (if (-low > high) -low else high) <= 2^490
}

# Whether a column of a moderate payload cannot underflow: a tolerance of
# 1 or more lets every window pass anyway, and a first value of at least
# 2^-483 in magnitude makes the column's energy positive unless it is
# constant (see underflow_free_limit).
column_is_moderate <- function(column, tolerance) {
  tolerance >= 1 || abs(.subset2(column, 1L)) >= underflow_free_limit
}

# Warnings for threshold_problems(): `consequence` says what the caller
# returns where no window passes; `what` names the input; `result` is
# what the caller returns: "means" (vdpg()), "windows" (vdpg_windows()) or
# "half-widths" (vdp2w()).
warn_threshold <- function(problems, call, what, consequence,
                           result = "means") {
  if (length(problems) == 0L) return(invisible(NULL))
  half_widths <- result == "half-widths"
  rescale <- paste0("rescale ", what, " (a power of 2 changes no rounding)")
  passes <- paste("every window is acceptable and",
                  switch(result,
                         means = "the result is the moving average",
                         windows = "every window is that of 'max_half_width'",
                         "every half-width is 'max_half_width'"))
  for (problem in problems) {
    if (startsWith(problem, "partial underflow by ")) {
      power <- sub("partial underflow by ", "", problem, fixed = TRUE)
      warn_in(call,
        "some squared differences of ", what, " underflow (are subnormal ",
        "or 0 where the values differ), which changes windows; rescale ",
        what, " by ", power, " (a power of 2 changes no other rounding)")
      next
    }
    switch(problem,
      missing = warn_in(call,
        what, " has missing values (NA or NaN): no window is acceptable and ",
        consequence, "; ",
        if (!half_widths) "use na.rm = TRUE to smooth the other values, or ",
        "remove or fill the missing values first"),
      infinities = warn_in(call,
        what, " has neighbouring infinities of the same sign, whose ",
        "difference is undefined: no window is acceptable and ", consequence),
      product = warn_in(call,
        "the threshold 'tolerance' * energy of ", what, " is undefined (Inf * 0 or ",
        "0 * Inf): no window is acceptable and ", consequence),
      infinite = warn_in(call, what, " has infinite values: ",
        if (half_widths) {
          paste("the energy and the threshold are infinite, so every",
                "window is acceptable")
        } else {
          "every window holding one averages to Inf, -Inf or NaN"
        }),
      overflow = warn_in(call,
        "the difference energy of ", what, " overflows to Inf (its ",
        "differences reach about 1e154): ", passes, "; ", rescale),
      underflow = warn_in(call,
        "every squared difference of ", what, " underflows to 0 (its ",
        "differences are below about 1e-162), so the energy is 0: ", passes,
        "; ", rescale),
      mean = warn_in(call,
        "window sums of ", what, " overflow, so some means are Inf or -Inf; ",
        rescale)
    )
  }
}

vdpg <- function(x, tolerance = NULL, max_half_width = 10, na.rm = FALSE) {
  call <- sys.call()
  if (is.character(tolerance) || is.character(max_half_width)) {
    return(cv_smooth(call, x, tolerance, max_half_width, na.rm))
  }
  arguments <- checked_arguments(call, x, tolerance, max_half_width, na.rm)
  values <- arguments$values
  nr <- arguments$nr
  nc <- arguments$nc

  if (nr * nc == 0) {
    smoothed <- numeric(0)
    attributes(smoothed) <- result_attributes(x)
    return(smoothed)
  }
  # The smoothed vectors are never put in a list: a vector held by a list
  # as well as by a variable is shared, and setting its attributes would
  # copy it.
  if (nc == 1) {
    series <- series_setup(values, arguments)
    smoothed <- smooth_series_values(series, values)
    problems <- series$problems
  } else {
    smoothed <- numeric(length(values))
    problems <- character(0)
    for (j in seq_len(nc)) {
      column <- column_values(values, nr, j)
      series <- series_setup(column, arguments)
      smoothed[column_positions(nr, j)] <-
        smooth_series_values(series, column)
      problems <- union(problems, series$problems)
    }
  }
  warn_threshold(problems, call,
                 if (nc > 1) "the series concerned are returned unsmoothed"
                 else "the series is returned unsmoothed",
                 "every window holding one averages to Inf, -Inf or NaN")
  attributes(smoothed) <- result_attributes(x)
  smoothed
}

# What the smoothing of one series needs: the values smoothed (with na.rm,
# the values present, taken as one series), where they are, the tolerance
# and the capped max_half_width, and what keeps windows from passing.
# `arguments` are the caller's checked_arguments().
series_setup <- function(values, arguments) {
  max_half_width <- arguments$max_half_width
  present <- if (arguments$na.rm && anyNA(values)) !is.na(values)
  kept <- if (is.null(present)) values else .subset(values, present)
  n <- length(kept)
  tolerance <- series_tolerance(arguments$tolerance, n, max_half_width)
  # Every half-width above n + 2 reaches past both ends of the series and
  # smooths exactly as n + 2 does; capping it keeps the native work
  # buffers at the size of the series.
  capped <- as.integer(min(max_half_width, n + 2))
  # A series of one value, or no window above half-width 1, leaves nothing
  # for the threshold to decide.
  problems <- if (n >= 2 && capped >= 2) {
    threshold_problems(kept, n, tolerance)
  } else {
    character(0)
  }
  list(kept = kept, present = present, tolerance = tolerance,
       capped = capped, problems = problems)
}

# The smoothed series, with the missing values of `values` put back in
# their places when na.rm took them out.
smooth_series_values <- function(series, values) {
  smoothed <- .Call("vdpg", series$kept, series$tolerance, series$capped,
                    PACKAGE = "vdar")
  present <- series$present
  if (is.null(present)) return(smoothed)
  filled <- numeric(length(values))
  filled[present] <- smoothed
  filled[!present] <- .subset(values, !present)
  filled
}

# Warnings for threshold_problems(): `consequence` says what the caller
# returns where no window passes, `infinite` what infinite values do.
warn_threshold <- function(problems, call, consequence, infinite,
                           na_rm = TRUE) {
  for (problem in problems) {
    switch(problem,
      missing = warn_in(call,
        "'x' has missing values (NA or NaN): no window is acceptable and ",
        consequence, "; ", if (na_rm) "use na.rm = TRUE to smooth the other ",
        if (na_rm) "values, or ", "remove or fill the missing values first"),
      infinities = warn_in(call,
        "'x' has neighbouring infinities of the same sign, whose difference ",
        "is undefined: no window is acceptable and ", consequence),
      product = warn_in(call,
        "the threshold 'tolerance' * energy is undefined (Inf * 0 or ",
        "0 * Inf): no window is acceptable and ", consequence),
      infinite = warn_in(call, "'x' has infinite values: ", infinite)
    )
  }
}

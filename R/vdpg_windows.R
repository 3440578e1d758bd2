vdpg_windows <- function(x, tolerance = NULL, max_half_width = 10,
                         na.rm = FALSE) {
  call <- sys.call()
  if (is.character(tolerance) || is.character(max_half_width)) {
    return(cv_smooth(call, x, tolerance, max_half_width, na.rm, windows = TRUE))
  }
  arguments <- checked_arguments(call, x, tolerance, max_half_width, na.rm)
  values <- arguments$values
  nr <- arguments$nr
  nc <- arguments$nc

  windows <- array(NA_integer_, c(nr, 2, nc))
  problems <- character(0)
  for (j in seq_len(if (nr > 0) nc else 0)) {
    column <- if (nc == 1) values else column_values(values, nr, j)
    series <- series_setup(column, arguments)
    windows[, , j] <- values_windows(series, column)
    problems <- union(problems, series$problems)
  }
  warn_threshold(problems, call,
                 if (nc > 1) "the series concerned get windows of one value"
                 else "every window is the value alone",
                 "every window holding one averages to Inf, -Inf or NaN")

  d <- dim(x)
  if (length(d) < 2L) {
    dim(windows) <- c(nr, 2)
    dimnames(windows) <- list(names(x) %||% dimnames(x)[[1L]],
                              c("first", "last"))
  } else {
    columns <- if (length(d) == 2L) dimnames(x)[[2L]]
    dimnames(windows) <- list(dimnames(x)[[1L]], c("first", "last"), columns)
  }
  windows
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# The windows of one series as an n x 2 matrix of 1-based positions; with
# na.rm, positions in the series with its missing values (whose rows are
# NA), the windows holding the values present.
values_windows <- function(series, values) {
  windows <- series_windows(series$kept, series$tolerance, series$capped)
  present <- series$present
  if (is.null(present)) return(windows)
  filled <- matrix(NA_integer_, length(values), 2)
  filled[present, ] <- which(present)[windows]
  filled
}

# The smoother's windows, step by step, for a series x of n values and a
# max_half_width m of at most n + 2 (as vdpg() caps it).
series_windows <- function(x, tolerance, m) {
  n <- length(x)
  if (n == 0) return(matrix(integer(0), 0, 2))
  # Step 1: the map of a one-column matrix is the series' first step with
  # the same threshold (energies never decrease as windows grow, so the
  # largest passing half-width is the last one passed on the way up).
  h <- .Call("vdp2w", with_dim(x, c(n, 1L)), tolerance, m, PACKAGE = "vdar")
  dim(h) <- NULL
  h <- trim_peaks(x, h)

  # Step 3 in 0-based positions, in doubles: i + a half-width may pass the
  # integer range. The run on the left of i counts the steps, moving left
  # from i, over which the half-width grows strictly; the reach limits it
  # as the smoother's scan does.
  i <- seq_len(n) - 1
  grows_left <- c(FALSE, h[-n] > h[-1L])
  grows_right <- c(h[-1L] > h[-n], FALSE)
  left_run <- run_lengths(grows_left)
  right_run <- rev(run_lengths(rev(grows_right)))
  left_reach <- pmin(i, m)
  right_reach <- pmin(n - 1 - i, m)
  left_width <- pmax(h, pmin(left_run + 1, left_reach))
  right_width <- pmax(h, pmin(right_run + 1, right_reach))
  first <- pmax(0, i - left_width + 1)
  last <- pmin(n - 1, i + right_width - 1)
  cbind(as.integer(first + 1), as.integer(last + 1))
}

# Step 2, isolated peaks lowered. The smoother tests the centres in order,
# each after the one before it may have been lowered; but two neighbours
# cannot both be peaks of x (each would be above the other), so a lowered
# half-width never takes part in a test that can succeed, and testing every
# centre on the half-widths before the step gives the same result.
trim_peaks <- function(x, h) {
  n <- length(x)
  if (n < 3) return(h)
  centre <- 2:(n - 1)
  left <- x[centre - 1]
  right <- x[centre + 1]
  # The larger neighbour as the smoother picks it: the right one unless
  # the left is greater (a comparison with NaN is false).
  higher <- right
  pick <- which(left > right)
  higher[pick] <- left[pick]
  wider <- pmax(h[centre - 1], h[centre + 1])
  peaks <- centre[which(x[centre] > higher & h[centre] > wider)]
  h[peaks] <- ifelse(h[peaks] > 3L, h[peaks] - 2L, 1L)
  h
}

# For each position, the number of consecutive TRUE values ending there.
run_lengths <- function(flags) {
  position <- seq_along(flags)
  last_false <- position
  last_false[flags] <- 0L
  position - cummax(last_false)
}

# A fitted smooth of one series: the data, the smoothed values, the windows
# they are means over, the tolerance and max_half_width used (chosen from
# the data or given), what the choice searched, and the noise's scale.
vdpg_fit <- function(x, tolerance = "cv", max_half_width = "cv",
                     na.rm = TRUE) {
  call <- sys.call()
  if (is.list(x) && (!is.object(x) || is.data.frame(x))) {
    stop_in(call, "'x' must be a single series; fit the members of a list ",
            "or the columns of a data frame one at a time")
  }
  check_cv_arguments(tolerance, max_half_width, na.rm, call)
  # The values as vdpg() reads them, in the shape of its result: with a
  # half-width of 1 every window is the value alone.
  template <- naming_member(vdpg(x, tolerance = 1, max_half_width = 1,
                                 na.rm = na.rm), call, NULL)
  d <- dim(template)
  if (length(d) && prod(d[-1L]) != 1) {
    stop_in(call, "'x' must be a single series; fit the columns of a ",
            "matrix one at a time")
  }
  values <- template
  attributes(values) <- NULL
  present <- !is.na(values)
  n <- if (na.rm) sum(present) else length(values)
  asked <- c(tolerance = identical(tolerance, "cv"),
             max_half_width = identical(max_half_width, "cv"))
  choice <- if (any(asked)) {
    cv_column_choice(values, tolerance, max_half_width, na.rm)
  } else {
    list(tolerance = tolerance, max_half_width = max_half_width)
  }
  used_tolerance <- chosen_tolerance(choice, n)
  used_width <- as.integer(choice$max_half_width)
  fitted <- naming_member(vdpg(x, used_tolerance, used_width, na.rm),
                          call, NULL)
  # The same numbers give the same warnings: they were given just above.
  windows <- suppressWarnings(vdpg_windows(x, used_tolerance, used_width,
                                           na.rm))
  # One series, whatever its container: an n x 2 matrix (a one-column
  # matrix gives an array of one slice, which `[` would drop to less).
  windows <- matrix(as.vector(windows), ncol = 2L,
                    dimnames = list(NULL, c("first", "last")))
  structure(list(
    data = x, values = values, fitted = fitted, windows = windows,
    tolerance = used_tolerance, max_half_width = used_width,
    default_tolerance = is.null(choice$tolerance), chosen = asked,
    search = fit_search(choice, values, na.rm, asked),
    noise_sd = difference_noise_sd(values),
    n = n, na.rm = na.rm, index = NULL,
    arguments = list(tolerance = tolerance, max_half_width = max_half_width,
                     na.rm = na.rm),
    call = call), class = "vdpg_fit")
}

# What the choice searched, in the fields that the fit reads: a table of
# the candidates (NULL when nothing was searched) with columns
# max_half_width, tolerance, label, score, se (NA where the choice gives
# none), mean_size and chosen; the noise seen by the choice (sd, block:
# the neighbours left out on each side); the rule; and why a fallback was
# used (NA when none). This is the one place that reads the choice's own
# fields.
fit_search <- function(choice, values, na.rm, asked) {
  if (!any(asked)) {
    return(list(candidates = NULL,
                noise = list(sd = NA_real_, block = NA_integer_),
                rule = NA_character_, fallback = NA_character_))
  }
  columns <- c("max_half_width", "tolerance", "label", "score", "se",
               "mean_size", "chosen")
  candidates <- choice$candidates
  if (!is.null(candidates)) {
    candidates <- candidates[columns]
    rownames(candidates) <- NULL
  }
  list(candidates = candidates, noise = choice$noise, rule = choice$rule,
       fallback = choice$fallback)
}

# The noise's standard deviation from the first differences of the finite
# values: on noise of sd s each difference has sd s sqrt(2), and a slow
# signal shifts the differences by its slope, which the median removes,
# while a jump or an outlier moves only a few of them, which the median
# absolute deviation ignores. On white noise its relative standard error
# is about 1.26 / sqrt(n) (0.126 at 100 values, 0.012 at 1e4, 400
# simulations; the sd of the second differences over sqrt(6) came out
# 10 to 15% noisier). Where more than half the differences are 0 (values
# in coarse steps), the median absolute deviation is 0 although the values
# vary: the root mean square of the differences over sqrt(2) stands in.
# NA below 3 values.
difference_noise_sd <- function(values) {
  kept <- values[is.finite(values)]
  if (length(kept) < 3L) return(NA_real_)
  d <- diff(kept)
  s <- stats::mad(d) / sqrt(2)
  if (s == 0 && any(d != 0)) s <- sqrt(mean(d * d) / 2)
  s
}

fitted.vdpg_fit <- function(object, ...) object$fitted

# The data minus the smooth, in the shape of the fitted values.
residuals.vdpg_fit <- function(object, ...) {
  fitted <- object$fitted
  residual <- object$values - as.vector(fitted)
  attributes(residual) <- attributes(fitted)
  residual
}

coef.vdpg_fit <- function(object, ...) {
  c(tolerance = object$tolerance, max_half_width = object$max_half_width)
}

nobs.vdpg_fit <- function(object, ...) object$n

sigma.vdpg_fit <- function(object, ...) object$noise_sd

deviance.vdpg_fit <- function(object, ...) {
  r <- object$values - as.vector(object$fitted)
  sum(r[!is.na(r)]^2)
}

# The equivalent number of parameters, conditional on the windows: the fit
# is S y with row i of S holding 1 / L_i on the L_i values of window i, so
# trace(S) = trace(S'S) = sum(1 / L_i), and the residual sum of squares of
# noise of variance s^2 has mean s^2 (n - sum(1 / L)).
fit_df <- function(object) {
  sizes <- fit_sizes(object)
  sum(1 / sizes[!is.na(sizes)])
}

df.residual.vdpg_fit <- function(object, ...) object$n - fit_df(object)

# The index of the series: the positions 1..n, the time of a ts, the
# index of a zoo or xts series, or the x of vdpg_smooth(). `at` is it as
# numbers, for interpolation; `shown` as it is given (a Date stays one).
fit_index <- function(object) {
  x <- object$data
  n <- length(object$values)
  label <- "time"
  shown <- if (!is.null(object$index)) {
    label <- "x"
    object$index
  } else if (stats::is.ts(x)) {
    as.vector(stats::time(x))
  } else if (inherits(x, "zoo") && requireNamespace("zoo", quietly = TRUE)) {
    zoo::index(x)
  } else {
    label <- "position"
    seq_len(n)
  }
  list(at = as.numeric(shown), shown = shown, label = label)
}

# The positions whose values the windows hold, and every position's rank
# among them: the windows' sizes and overlaps count values, not positions.
fit_used <- function(object) {
  !is.na(object$values) & !is.na(object$windows[, "first"])
}

fit_ranks <- function(object) {
  if (object$na.rm) cumsum(!is.na(object$values)) else
    seq_along(object$values)
}

# The number of values each window averages (NA where none is used).
fit_sizes <- function(object, used = fit_used(object),
                      ranks = fit_ranks(object)) {
  first <- object$windows[, "first"]
  last <- object$windows[, "last"]
  sizes <- ranks[last] - ranks[first] + 1L
  sizes[!used] <- NA_integer_
  sizes
}

# Standard errors of the fitted values, conditional on the windows: a
# mean of L values of independent noise of sd s has sd s / sqrt(L). The
# windows are chosen from the data, which this ignores.
fit_se <- function(object, ...) {
  object$noise_sd / sqrt(fit_sizes(object, ...))
}

# Values of the fit at positions or times `at`: at a value used, its
# fitted value; between two, the straight line between their fitted
# values (the smooth is a sequence of window means, one per value, and a
# missing value has no window of its own: the line is what the two means
# beside it say, continuous and never beyond them); before the first
# value used or after the last, the nearest one's fitted value; outside
# the span of the series, NA. The standard error of the line follows from
# the two means' variances and their covariance, s^2 times the number of
# values their windows share over the product of their sizes.
predict.vdpg_fit <- function(object, newdata = NULL, se.fit = FALSE,
                             interval = c("none", "confidence"),
                             level = 0.95, ...) {
  interval <- match.arg(interval)
  index <- fit_index(object)
  at_all <- index$at
  used <- which(fit_used(object))
  at <- if (is.null(newdata)) at_all else prediction_points(newdata)
  fit <- rep(NA_real_, length(at))
  se <- rep(NA_real_, length(at))
  if (length(used) && length(at)) {
    fitted <- as.vector(object$fitted)[used]
    sizes <- fit_sizes(object)[used]
    ranks <- fit_ranks(object)
    first <- ranks[object$windows[used, "first"]]
    last <- ranks[object$windows[used, "last"]]
    s <- object$noise_sd
    x <- at_all[used]
    inside <- which(!is.na(at) & at >= min(at_all) & at <= max(at_all))
    k <- findInterval(at[inside], x)
    exact <- k >= 1L & x[pmax(k, 1L)] == at[inside]
    # Before the first value used and after the last: the nearest one.
    k[k == 0L] <- 1L
    exact <- exact | k == length(x) | at[inside] < x[1L]
    on <- inside[exact]
    fit[on] <- fitted[k[exact]]
    se[on] <- s / sqrt(sizes[k[exact]])
    between <- inside[!exact]
    if (length(between)) {
      a <- k[!exact]
      b <- a + 1L
      w <- (x[b] - at[between]) / (x[b] - x[a])
      fit[between] <- w * fitted[a] + (1 - w) * fitted[b]
      shared <- pmax(0L, pmin(last[a], last[b]) - pmax(first[a], first[b]) +
                       1L)
      se[between] <- s * sqrt(w^2 / sizes[a] + (1 - w)^2 / sizes[b] +
                                2 * w * (1 - w) * shared /
                                  (sizes[a] * sizes[b]))
    }
  }
  if (interval == "confidence") {
    half <- stats::qnorm((1 + level) / 2) * se
    fit <- cbind(fit = fit, lwr = fit - half, upr = fit + half)
  }
  if (!se.fit) return(fit)
  list(fit = fit, se.fit = se, df = object$n - fit_df(object),
       residual.scale = object$noise_sd)
}

# The positions or times asked for: numbers, dates or times, or a data
# frame whose column x (as ggplot2 passes it), or else its first, holds
# them.
prediction_points <- function(newdata) {
  if (is.data.frame(newdata)) {
    newdata <- if ("x" %in% names(newdata)) newdata[["x"]] else newdata[[1L]]
  }
  if (!(is.numeric(newdata) || inherits(newdata, c("Date", "POSIXt")))) {
    stop("'newdata' must hold positions or times: numbers, dates or ",
         "date-times", call. = FALSE)
  }
  as.numeric(newdata)
}

as.data.frame.vdpg_fit <- function(x, row.names = NULL, optional = FALSE,
                                   ...) {
  index <- fit_index(x)
  used <- fit_used(x)
  first <- x$windows[, "first"]
  last <- x$windows[, "last"]
  first[!used] <- NA_integer_
  last[!used] <- NA_integer_
  fitted <- as.vector(x$fitted)
  frame <- data.frame(index$shown, value = x$values, fit = fitted,
                      residual = x$values - fitted, first = first,
                      last = last, size = fit_sizes(x), se = fit_se(x),
                      row.names = row.names)
  names(frame)[1L] <- index$label
  frame
}

update.vdpg_fit <- function(object, x, tolerance, max_half_width, na.rm,
                            ...) {
  arguments <- object$arguments
  data <- if (missing(x)) object$data else x
  if (!missing(tolerance)) arguments["tolerance"] <- list(tolerance)
  if (!missing(max_half_width)) {
    arguments["max_half_width"] <- list(max_half_width)
  }
  if (!missing(na.rm)) arguments$na.rm <- na.rm
  fit <- vdpg_fit(data, arguments$tolerance, arguments$max_half_width,
                  arguments$na.rm)
  call <- object$call
  for (name in c("tolerance", "max_half_width", "na.rm")) {
    call[name] <- list(arguments[[name]])
  }
  if (!missing(x)) call$x <- substitute(x)
  fit$call <- call
  # The x of vdpg_smooth() belongs to its data.
  if (missing(x)) fit$index <- object$index
  fit
}

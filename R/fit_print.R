# print() and summary() of a fit: what was chosen, in words. Window sizes
# count the values a window averages, never the positions it spans.

print.vdpg_fit <- function(x, digits = max(3L, getOption("digits") - 3L),
                           ...) {
  cat(fit_heading(x), "\n", sep = "")
  for (line in c(fit_windows_words(x, digits), fit_search_words(x, digits),
                 fit_noise_words(x, digits), fit_missing_words(x))) {
    cat(strwrap(line, indent = 2, exdent = 4), sep = "\n")
  }
  invisible(x)
}

fit_heading <- function(x) {
  n <- length(x$values)
  kind <- if (stats::is.ts(x$data)) {
    "a ts"
  } else if (inherits(x$data, "xts")) {
    "an xts series"
  } else if (inherits(x$data, "zoo")) "a zoo series"
  index <- fit_index(x)
  what <- if (!is.null(kind) && n) {
    paste0(" (", kind, " from ", format(index$shown[1L]), " to ",
           format(index$shown[n]), ")")
  } else if (!is.null(kind)) paste0(" (", kind, ")") else ""
  paste0("vdpg fit of ", count_words(x$n, "value"), what,
         if (n != x$n) paste0(", ", count_words(n, "position")))
}

count_words <- function(n, what) {
  paste(format(n, big.mark = ","), if (n == 1) what else paste0(what, "s"))
}

# Whether every window is that of the moving average of half-width M on
# the values smoothed: the tolerance let every window pass.
fit_is_moving_average <- function(x) {
  sizes <- fit_sizes(x)[fit_used(x)]
  n <- length(sizes)
  if (!n) return(FALSE)
  i <- seq_len(n)
  reach <- x$max_half_width - 1
  identical(as.double(sizes),
            as.double(pmin(n, i + reach) - pmax(1, i - reach) + 1))
}

fit_windows_words <- function(x, digits) {
  M <- x$max_half_width
  n <- x$n
  sizes <- fit_sizes(x)[fit_used(x)]
  numbers <- sprintf("max_half_width %d, tolerance %s", M,
                     format(x$tolerance, digits = digits))
  default <- if (x$default_tolerance ||
                  (n >= 2 && M >= 2 && x$tolerance == adaptive_tolerance(n, M))) {
    sprintf(" (the default for %s and max_half_width %d)",
            count_words(n, "value"), M)
  } else if (n >= 2 && M >= 2) {
    sprintf(" (%s times the default)",
            format(x$tolerance / adaptive_tolerance(n, M), digits = 3))
  } else ""
  if (!length(sizes)) {
    return(paste0("no values to smooth; ", numbers, default))
  }
  if (fit_is_moving_average(x)) {
    widest <- 2 * M - 1
    shape <- if (all(sizes == n)) {
      sprintf("the mean of all %s", count_words(n, "value"))
    } else if (widest <= n) {
      sprintf("a moving average of %d values (fewer near the ends)", widest)
    } else {
      sprintf("a moving average reaching %d values to each side, cut by the ends",
              M - 1)
    }
    if (n == 1) shape <- "the value itself"
    return(paste0(shape, ": every window passes (", numbers, default, ")"))
  }
  widest <- min(2 * M - 1, n)
  sprintf(paste0("windows adapting to the data: %d to %d values (median %s; ",
                 "%s%% at the widest, %d); %s%s"),
          min(sizes), max(sizes), format(stats::median(sizes)),
          format(round(100 * mean(sizes >= widest))), widest, numbers,
          default)
}

# What was searched and what was not.
fit_search_words <- function(x, digits) {
  search <- x$search
  asked <- x$chosen
  candidates <- search$candidates
  if (!any(asked)) return("both numbers given: nothing searched")
  if (is.null(candidates)) {
    return(paste0("cross-validation was asked for but not made (",
                  search$fallback, "): max_half_width ", x$max_half_width,
                  if (x$default_tolerance) " and the default tolerance",
                  " used instead"))
  }
  widths <- range(candidates$max_half_width)
  labels <- unique(candidates$label)
  searched <- c(
    if (asked[["max_half_width"]]) {
      if (widths[1L] == widths[2L]) {
        sprintf("max_half_width %d only", widths[1L])
      } else sprintf("max_half_width from %d to %d", widths[1L], widths[2L])
    },
    if (asked[["tolerance"]]) {
      paste0("tolerance as: ", paste(labels, collapse = ", "))
    })
  fixed <- c(
    if (!asked[["max_half_width"]]) {
      sprintf("max_half_width given (%d)", x$max_half_width)
    },
    if (!asked[["tolerance"]]) {
      if (x$default_tolerance) "tolerance the default of each width" else
        sprintf("tolerance given (%s)", format(x$tolerance, digits = digits))
    })
  chosen <- candidates[candidates$chosen, , drop = FALSE]
  paste0("chosen by cross-validation among ",
         count_words(nrow(candidates), "candidate"), " (",
         paste(searched, collapse = "; "), ")",
         if (length(fixed)) paste0("; not searched: ",
                                   paste(fixed, collapse = ", ")),
         if (nrow(chosen)) sprintf("; the choice scores %s",
                                   format(chosen$score, digits = digits)))
}

fit_noise_words <- function(x, digits) {
  if (is.na(x$noise_sd)) return("too few values to estimate the noise")
  sprintf(paste0("noise sd %s (robust, from the differences); %s ",
                 "equivalent parameters"),
          format(x$noise_sd, digits = digits),
          format(fit_df(x), digits = digits))
}

fit_missing_words <- function(x) {
  missing <- sum(is.na(x$values))
  if (!missing) return(NULL)
  if (x$na.rm) {
    paste0(count_words(missing, "missing value"), ": left out of the ",
           "windows and NA in fitted(); predict() fills them in")
  } else {
    paste0(count_words(missing, "missing value"), " with na.rm = FALSE: ",
           "no window passes, and every value is returned unsmoothed")
  }
}

summary.vdpg_fit <- function(object, ...) {
  sizes <- fit_sizes(object)[fit_used(object)]
  widest <- min(2 * object$max_half_width - 1, object$n)
  residual <- object$values - as.vector(object$fitted)
  residual <- residual[!is.na(residual)]
  candidates <- object$search$candidates
  chosen <- if (!is.null(candidates)) candidates[candidates$chosen, ]
  df <- fit_df(object)
  structure(list(
    call = object$call, n = object$n, tolerance = object$tolerance,
    max_half_width = object$max_half_width, chosen = object$chosen,
    window_sizes = if (length(sizes)) summary(sizes),
    share_widest = if (length(sizes)) mean(sizes >= widest) else NA_real_,
    single = sum(sizes == 1),
    sigma = object$noise_sd, df = df, df_residual = object$n - df,
    residual_se = if (object$n > df) {
      sqrt(sum(residual^2) / (object$n - df))
    } else NA_real_,
    cv_score = if (!is.null(chosen) && nrow(chosen)) chosen$score,
    lowest_score = if (!is.null(candidates)) min(candidates$score),
    candidates = if (!is.null(candidates)) nrow(candidates),
    neighbourhood = object$search$noise$block,
    description = c(fit_windows_words(object, 4L),
                    fit_search_words(object, 4L),
                    fit_missing_words(object))),
    class = "summary.vdpg_fit")
}

print.summary.vdpg_fit <- function(x, digits = max(3L, getOption("digits") - 3L),
                                   ...) {
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  for (line in x$description) cat(strwrap(line, exdent = 2), sep = "\n")
  cat("\nvalues averaged per window:\n")
  if (is.null(x$window_sizes)) cat("  (no windows)\n") else
    print(x$window_sizes, digits = digits)
  cat(sprintf("share of windows at the widest: %s; windows of one value: %d\n",
              format(x$share_widest, digits = 3), x$single))
  cat("noise sd (robust, from the differences):",
      format(x$sigma, digits = digits), "\n")
  cat("equivalent parameters sum(1 / values averaged):",
      format(x$df, digits = digits), "of", x$n,
      "\n  (conditional on the windows, which were chosen from the data)\n")
  cat("residual standard error on", format(x$df_residual, digits = digits),
      "degrees of freedom:", format(x$residual_se, digits = digits),
      "\n  (low where the windows narrow to follow the noise)\n")
  if (!is.null(x$candidates)) {
    cat(sprintf(paste0("cross-validation: %d candidates; mean squared ",
                       "prediction error %s for the choice, lowest %s%s\n"),
                x$candidates, format(x$cv_score, digits = digits),
                format(x$lowest_score, digits = digits),
                if (!is.na(x$neighbourhood)) {
                  sprintf("; %d neighbour(s) left out on each side",
                          x$neighbourhood)
                } else ""))
  }
  invisible(x)
}

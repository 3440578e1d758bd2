# A fitted smooth of one series: the data, the smoothed values, the windows
# they are means over, the tolerance and max_half_width used (chosen by
# cross-validation or given) and, when a choice was made, the score of
# every candidate tried.
vdpg_fit <- function(x, tolerance = "cv", max_half_width = "cv",
                     na.rm = FALSE) {
  call <- sys.call()
  template <- relay(vdpg(x, tolerance = 1, max_half_width = 1, na.rm = na.rm),
                    call)$value
  tolerance <- cv_tolerance_argument(tolerance, call)
  max_half_width <- cv_half_width_argument(max_half_width, call)
  d <- dim(template)
  if (length(d) && prod(d[-1L]) != 1) {
    stop_in(call, "'x' must be a single series; fit the columns of a ",
            "matrix one at a time")
  }
  values <- template
  attributes(values) <- NULL
  n <- if (na.rm) sum(!is.na(values)) else length(values)
  searched <- identical(tolerance, "cv") || identical(max_half_width, "cv")
  choice <- if (searched) {
    cv_column_choice(values, tolerance, max_half_width, na.rm)
  } else {
    list(tolerance = tolerance, max_half_width = max_half_width,
         curve = NULL, neighbourhood = NA_integer_)
  }
  used_tolerance <- chosen_tolerance(choice, n)
  smoothed <- relay(vdpg(x, used_tolerance, choice$max_half_width, na.rm),
                    call)
  for (message in smoothed$warnings) warn_in(call, message)
  # The same numbers give the same warnings: they were given just above.
  windows <- suppressWarnings(
    vdpg_windows(x, used_tolerance, choice$max_half_width, na.rm))
  # A one-column matrix gives an array of one slice: its n x 2 matrix.
  if (length(dim(windows)) == 3L) windows <- windows[, , 1L]
  structure(list(
    data = x, fitted = smoothed$value, windows = windows,
    tolerance = used_tolerance, max_half_width = choice$max_half_width,
    default_tolerance = is.null(choice$tolerance),
    chosen = c(tolerance = identical(tolerance, "cv"),
               max_half_width = identical(max_half_width, "cv")),
    cv = choice$curve, neighbourhood = choice$neighbourhood,
    n = n, call = call), class = "vdpg_fit")
}

fitted.vdpg_fit <- function(object, ...) object$fitted

# The data minus the smooth, in the shape of the fitted values.
residuals.vdpg_fit <- function(object, ...) {
  values <- fit_values(object)
  fitted <- object$fitted
  residual <- values - as.vector(fitted)
  attributes(residual) <- attributes(fitted)
  residual
}

# The data as the doubles that were smoothed (a half-width of 1 leaves
# every value alone).
fit_values <- function(object) {
  values <- suppressWarnings(vdpg(object$data, 1, 1))
  attributes(values) <- NULL
  values
}

# Numbers of values averaged by every window (NA for missing values).
window_sizes <- function(object) {
  as.vector(object$windows[, "last"] - object$windows[, "first"] + 1L)
}

# How the numbers used were found, in words.
fit_origin <- function(object, what) {
  if (object$chosen[[what]]) "chosen by cross-validation" else "given"
}

print.vdpg_fit <- function(x, digits = max(3L, getOption("digits") - 3L),
                           ...) {
  cat("vdpg fit of", x$n, "values\n")
  cat("  max_half_width:", x$max_half_width,
      paste0("(", fit_origin(x, "max_half_width"), ")\n"))
  ratio <- x$tolerance / adaptive_tolerance(x$n, x$max_half_width)
  cat("  tolerance:     ", format(x$tolerance, digits = digits),
      sprintf("(%s; %s times adaptive_tolerance(%d, %d))\n",
              fit_origin(x, "tolerance"), format(ratio, digits = 3),
              x$n, x$max_half_width))
  sizes <- window_sizes(x)
  cat("  values averaged per window: median", stats::median(sizes, na.rm = TRUE),
      "range", paste(range(sizes, na.rm = TRUE), collapse = " to "),
      "of at most", 2 * x$max_half_width - 1, "\n")
  invisible(x)
}

summary.vdpg_fit <- function(object, ...) {
  sizes <- window_sizes(object)
  widest <- min(2 * object$max_half_width - 1, object$n)
  residual <- residuals(object)
  curve <- object$cv
  chosen <- if (!is.null(curve)) {
    curve$score[curve$max_half_width == object$max_half_width &
                  curve$tolerance == object$tolerance][1L]
  }
  structure(list(
    call = object$call, n = object$n, tolerance = object$tolerance,
    max_half_width = object$max_half_width, chosen = object$chosen,
    window_sizes = summary(sizes),
    share_widest = mean(sizes >= widest, na.rm = TRUE),
    single = sum(sizes == 1, na.rm = TRUE),
    residual_sd = stats::sd(residual, na.rm = TRUE),
    effective_parameters = sum(1 / sizes, na.rm = TRUE),
    cv_score = chosen, lowest_score = if (!is.null(curve)) min(curve$score),
    candidates = if (!is.null(curve)) nrow(curve),
    neighbourhood = object$neighbourhood), class = "summary.vdpg_fit")
}

print.summary.vdpg_fit <- function(x, digits = max(3L, getOption("digits") - 3L),
                                   ...) {
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat("values:", x$n, "  max_half_width:", x$max_half_width,
      "  tolerance:", format(x$tolerance, digits = digits), "\n")
  cat("values averaged per window:\n")
  print(x$window_sizes, digits = digits)
  cat(sprintf("share of windows at the widest: %.3f; windows of one value: %d\n",
              x$share_widest, x$single))
  cat("residual standard deviation:", format(x$residual_sd, digits = digits),
      "\n")
  cat("sum of 1 / (values averaged):",
      format(x$effective_parameters, digits = digits),
      "(the trace of the window means, which ignores that the windows",
      "were chosen from the data)\n")
  if (!is.null(x$cv_score)) {
    cat(sprintf(paste0("cross-validation: %d candidates; mean squared ",
                       "prediction error %s for the choice, lowest %s; %d ",
                       "neighbour(s) left out on each side\n"), x$candidates,
                format(x$cv_score, digits = digits),
                format(x$lowest_score, digits = digits), x$neighbourhood))
  }
  invisible(x)
}

# The data and the smooth, the windows beneath them (a vertical bar from
# the first to the last position averaged, relative to the value's own;
# beyond 500 values the band between those ends),
# and the cross-validation scores against max_half_width when a choice was
# made.
plot.vdpg_fit <- function(x, y, ..., main = "vdpg fit") {
  values <- fit_values(x)
  n <- length(values)
  at <- if (stats::is.ts(x$data)) as.vector(stats::time(x$data)) else seq_len(n)
  has_curve <- !is.null(x$cv) && nrow(x$cv) > 1L
  op <- graphics::par(mfrow = c(if (has_curve) 3L else 2L, 1L),
                      mar = c(3, 4.5, 2, 1))
  on.exit(graphics::par(op))
  fitted <- x$fitted
  attributes(fitted) <- NULL
  graphics::plot(at, values, col = "grey50", pch = 16, cex = 0.5, xlab = "",
                 ylab = "value", main = main, ...)
  graphics::lines(at, fitted, lwd = 2)
  first <- x$windows[, "first"]
  last <- x$windows[, "last"]
  i <- seq_len(n)
  graphics::plot(at, i, type = "n", xlab = "",
                 ylim = range(c(first - i, last - i, 0), na.rm = TRUE),
                 ylab = "positions before / after",
                 main = "the window of each value")
  if (n <= 500) {
    graphics::segments(at, first - i, at, last - i, lwd = 1.5)
  } else {
    # Too many bars to tell apart: the band between the two ends.
    present <- !is.na(first)
    graphics::polygon(c(at[present], rev(at[present])),
                      c((last - i)[present], rev((first - i)[present])),
                      col = "grey80", border = NA)
    graphics::lines(at, last - i)
    graphics::lines(at, first - i)
  }
  graphics::abline(h = 0, lty = 3)
  if (has_curve) {
    curve <- x$cv
    # A tolerance given as a number has no factor: group 0.
    curve$factor[is.na(curve$factor)] <- 0
    groups <- split(curve, curve$factor)
    scores <- range(curve$score)
    graphics::plot(range(curve$max_half_width), scores, type = "n", log = "x",
                   xlab = "max_half_width", ylab = "CV score",
                   main = "cross-validation score")
    for (k in seq_along(groups)) {
      g <- groups[[k]]
      graphics::lines(g$max_half_width, g$score, type = "b", pch = k, col = k)
    }
    graphics::points(x$max_half_width, min(curve$score), pch = 8, cex = 2)
    factors <- as.numeric(names(groups))
    labels <- ifelse(is.infinite(factors), "moving average",
                     ifelse(factors == 0, "tolerance given",
                            paste("factor", signif(factors, 3))))
    graphics::legend("topright", labels, pch = seq_along(groups),
                     col = seq_along(groups), bty = "n", cex = 0.8)
  }
  invisible(x)
}

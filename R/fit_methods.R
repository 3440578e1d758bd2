# The fit in the tools of the tidy ecosystem: broom's tidy(), glance() and
# augment(), ggplot2's fortify() and autoplot(), registered in NAMESPACE
# for when those packages are loaded (no hard dependency), and
# vdpg_smooth() as a method for geom_smooth().

# The candidates tried, one row each, or the numbers used as one row when
# nothing was searched.
tidy.vdpg_fit <- function(x, ...) {
  candidates <- x$search$candidates
  if (!is.null(candidates)) return(candidates)
  data.frame(max_half_width = x$max_half_width, tolerance = x$tolerance,
             label = if (x$default_tolerance) "default tolerance" else
               "tolerance given",
             score = NA_real_, se = NA_real_,
             mean_size = mean(fit_sizes(x)[fit_used(x)]), chosen = TRUE,
             stringsAsFactors = FALSE)
}

glance.vdpg_fit <- function(x, ...) {
  candidates <- x$search$candidates
  score <- if (!is.null(candidates) && any(candidates$chosen)) {
    candidates$score[candidates$chosen]
  } else NA_real_
  df <- fit_df(x)
  sizes <- fit_sizes(x)[fit_used(x)]
  data.frame(nobs = x$n, tolerance = x$tolerance,
             max_half_width = x$max_half_width, sigma = x$noise_sd, df = df,
             df.residual = x$n - df, deviance = deviance.vdpg_fit(x),
             mean_size = if (length(sizes)) mean(sizes) else NA_real_,
             cv_score = score, searched = any(x$chosen))
}

# as.data.frame() in broom's names: the data's own columns first, then
# the fit's with a dot.
augment.vdpg_fit <- function(x, ...) {
  frame <- as.data.frame(x)
  names(frame) <- c(names(frame)[1:2], ".fitted", ".resid", ".first",
                    ".last", ".size", ".se.fit")
  frame
}

fortify.vdpg_fit <- function(model, data, ...) as.data.frame(model)

# The data as points and the smooth as a line, with a band of `level`
# standard errors (conditional on the windows) unless band = FALSE.
autoplot.vdpg_fit <- function(object, band = TRUE, level = 0.95, ...) {
  frame <- as.data.frame(object)
  at <- names(frame)[1L]
  half <- stats::qnorm((1 + level) / 2) * frame$se
  frame$lower <- frame$fit - half
  frame$upper <- frame$fit + half
  aes <- function(...) do.call(ggplot2::aes, lapply(list(...), as.name))
  plot <- ggplot2::ggplot(frame, aes(x = at, y = "value"))
  if (band && any(is.finite(half))) {
    plot <- plot + ggplot2::geom_ribbon(aes(ymin = "lower", ymax = "upper"),
                                        fill = "steelblue", alpha = 0.3,
                                        na.rm = TRUE)
  }
  # A line needs two fitted values; a fit of one value is drawn as a point,
  # which spares ggplot2's message about groups of one observation.
  smooth <- if (sum(is.finite(frame$fit)) >= 2L) {
    ggplot2::geom_line(aes(y = "fit"), linewidth = 0.8, na.rm = TRUE)
  } else {
    ggplot2::geom_point(aes(y = "fit"), size = 1.6, na.rm = TRUE)
  }
  plot +
    ggplot2::geom_point(colour = "grey45", size = 0.8, na.rm = TRUE) +
    smooth +
    ggplot2::labs(x = at, y = "value",
                  title = paste0("vdpg fit: max_half_width ",
                                 object$max_half_width, ", tolerance ",
                                 format(object$tolerance, digits = 3)))
}

# A smoothing method for ggplot2's geom_smooth() and stat_smooth(): the
# y values in the order of x, smoothed by vdpg_fit(), which predicts at
# any x within their range. Ties in x keep their order in the data.
vdpg_smooth <- function(formula, data, weights = NULL, tolerance = "cv",
                        max_half_width = "cv", na.rm = TRUE, ...) {
  call <- sys.call()
  frame <- stats::model.frame(formula, data, na.action = NULL)
  if (ncol(frame) != 2L) {
    stop_in(call, "'formula' must be of the form y ~ x")
  }
  y <- frame[[1L]]
  x <- frame[[2L]]
  if (!(is.numeric(x) || inherits(x, c("Date", "POSIXt")))) {
    stop_in(call, "the x of 'formula' must be numbers, dates or date-times")
  }
  in_order <- order(x, method = "radix")
  fit <- naming_member(vdpg_fit(as.double(y[in_order]), tolerance,
                                max_half_width, na.rm), call, NULL)
  fit$index <- x[in_order]
  fit$call <- call
  fit
}

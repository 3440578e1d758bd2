# plot() of a fit: the data and the smooth (with a band of standard errors
# on request), the residuals, the window of every value, and the score of
# every candidate when numbers were chosen. Long series are thinned for
# drawing only: everything is computed on every value.

# Beyond this many values a panel draws, in each of drawn_points / 2
# stretches of the series, its lowest and highest value: at 1e7 values
# this takes plot() from 32 s to a fraction of a second (bench/fit_plot.R)
# and keeps every spike, which a regular subsample would lose. 4000
# points are more than a panel's width in pixels on a screen or a page.
drawn_points <- 4000L

plot.vdpg_fit <- function(x, y, ..., which = c("fit", "residuals", "windows",
                                               "scores"),
                          band = FALSE, level = 0.95, main = "vdpg fit") {
  which <- match.arg(which, several.ok = TRUE)
  scores <- fit_score_curve(x)
  if (is.null(scores)) which <- setdiff(which, "scores")
  index <- fit_index(x)
  is_used <- fit_used(x)
  used <- which(is_used)
  every <- length(used) == length(x$values)
  values <- x$values
  fitted <- as.vector(x$fitted)
  ranks <- if (every) seq_along(values) else fit_ranks(x)
  if (!every) {
    # Only the values used are drawn (with na.rm = FALSE and a gap, the
    # fitted values are the values themselves).
    values[!is_used] <- NA
    fitted[!is_used] <- NA
  }
  if (!length(used)) {
    graphics::plot.new()
    graphics::title(main = main)
    graphics::text(0.5, 0.5, if (length(x$values)) "no values present" else
                     "no values")
    return(invisible(x))
  }
  op <- graphics::par(mfrow = c(length(which), 1L),
                      mar = c(3.6, 4.2, 2, 1), mgp = c(2.2, 0.7, 0))
  on.exit(graphics::par(op))
  at <- index$shown
  xlab <- index$label
  if ("fit" %in% which) {
    keep <- thinned(values)
    line <- thinned(fitted)
    ylim <- range(values[keep], fitted[line], finite = TRUE)
    if (band) {
      half <- stats::qnorm((1 + level) / 2) * fit_se(x, is_used, ranks)
      upper <- thinned(fitted + half, "highest")
      lower <- thinned(fitted - half, "lowest")
      ylim <- range(ylim, (fitted + half)[upper], (fitted - half)[lower],
                    finite = TRUE)
    }
    graphics::plot(at[keep], values[keep], col = "grey35", pch = 16,
                   cex = point_size(length(keep)),
                   xlab = xlab, ylab = "value", main = main, ylim = ylim, ...)
    if (band) {
      band_at <- sort(union(upper, lower))
      graphics::polygon(c(at[band_at], rev(at[band_at])),
                        c((fitted + half)[band_at], rev((fitted - half)[band_at])),
                        col = grDevices::adjustcolor("steelblue", 0.3),
                        border = NA)
    }
    graphics::lines(at[line], fitted[line], lwd = 2, col = "black")
  }
  if ("residuals" %in% which) {
    residual <- values - fitted
    keep <- thinned(residual)
    graphics::plot(at[keep], residual[keep], pch = 16, col = "grey35",
                   cex = point_size(length(keep)), xlab = xlab,
                   ylab = "residual", main = "residuals")
    graphics::abline(h = 0, lty = 3)
  }
  if ("windows" %in% which) {
    # Without missing values the ranks are the positions.
    if (every) {
      before <- used - x$windows[, "first"]
      after <- x$windows[, "last"] - used
    } else {
      i <- ranks[used]
      before <- i - ranks[x$windows[used, "first"]]
      after <- ranks[x$windows[used, "last"]] - i
    }
    top <- thinned(after, "highest")
    bottom <- thinned(-before, "lowest")
    graphics::plot(at[range(used)], range(-before[bottom], after[top], 0),
                   type = "n",
                   xlab = xlab, ylab = "values before / after",
                   main = "the window of each value")
    if (length(used) <= 500) {
      graphics::segments(at[used], -before, at[used], after, lwd = 1.5)
    } else {
      # Too many bars to tell apart: the band between the two ends.
      edge <- sort(union(top, bottom))
      graphics::polygon(c(at[used[edge]], rev(at[used[edge]])),
                        c(after[edge], rev(-before[edge])), col = "grey75",
                        border = NA)
    }
    graphics::abline(h = 0, lty = 3)
  }
  if ("scores" %in% which) draw_score_curve(scores)
  invisible(x)
}

# Points large enough to see on a panel of a few hundred pixels, smaller
# as they crowd.
point_size <- function(n) if (n <= 300) 1 else if (n <= 2000) 0.7 else 0.45

# The candidates' scores as the score panel draws them: one line per
# label, against the mean number of values per window (what the choice
# calls smoothness), with the standard errors where the choice gives
# them, and the chosen candidate's point. NULL when nothing was searched
# or only one candidate was.
fit_score_curve <- function(x) {
  candidates <- x$search$candidates
  if (is.null(candidates) || nrow(candidates) < 2L) return(NULL)
  candidates <- candidates[order(candidates$label, candidates$mean_size), ]
  chosen <- candidates[candidates$chosen, , drop = FALSE]
  list(candidates = candidates,
       star = if (nrow(chosen)) c(x = chosen$mean_size, y = chosen$score))
}

draw_score_curve <- function(curve) {
  candidates <- curve$candidates
  se <- candidates$se
  low <- ifelse(is.finite(se), candidates$score - se, candidates$score)
  high <- ifelse(is.finite(se), candidates$score + se, candidates$score)
  graphics::plot(range(candidates$mean_size), range(low, high, finite = TRUE),
                 type = "n", log = "x", xlab = "mean values per window",
                 ylab = "score", main = "cross-validation score")
  labels <- unique(candidates$label)
  for (k in seq_along(labels)) {
    g <- candidates[candidates$label == labels[k], ]
    graphics::lines(g$mean_size, g$score, type = "b", pch = k, col = k)
  }
  # A bar shorter than the device can draw has no direction, and arrows()
  # would warn of it: such bars are left out (the score's point shows them).
  visible <- 1e-3 * diff(graphics::par("usr")[3:4])
  bars <- which(is.finite(se) & high - low > visible)
  if (length(bars)) {
    graphics::arrows(candidates$mean_size[bars], low[bars],
                     candidates$mean_size[bars], high[bars], angle = 90,
                     code = 3, length = 0.03,
                     col = match(candidates$label[bars], labels))
  }
  if (!is.null(curve$star)) {
    graphics::points(curve$star[["x"]], curve$star[["y"]], pch = 8, cex = 2.2,
                     lwd = 2, col = "red")
  }
  graphics::legend("topright", c(labels, if (!is.null(curve$star)) "chosen"),
                   pch = c(seq_along(labels), if (!is.null(curve$star)) 8),
                   col = c(seq_along(labels), if (!is.null(curve$star)) "red"),
                   bty = "n", cex = 0.8)
}

# The positions to draw of a series y, whose missing values are not
# drawn: all the others up to drawn_points, else in each of
# drawn_points / 2 stretches the positions of its highest and lowest value
# ("both"), or of one of them (a band's upper edge keeps the highest, its
# lower edge the lowest). A loop over the stretches reads each once
# (a matrix of them, or max.col() on its rows, costs a copy of the whole
# series, three times as long at 1e7 values); which.max() and which.min()
# pass over missing values.
thinned <- function(y, keep = c("both", "highest", "lowest")) {
  keep <- match.arg(keep)
  n <- length(y)
  if (n <= drawn_points) return(which(!is.na(y)))
  bins <- drawn_points %/% 2L
  ends <- as.integer(floor(seq(0, n, length.out = bins + 1L)))
  high <- vector("list", if (keep != "lowest") bins else 0L)
  low <- vector("list", if (keep != "highest") bins else 0L)
  for (b in seq_len(bins)) {
    before <- ends[[b]]
    stretch <- .subset(y, (before + 1L):ends[[b + 1L]])
    if (keep != "lowest") high[[b]] <- before + which.max(stretch)
    if (keep != "highest") low[[b]] <- before + which.min(stretch)
  }
  sort(unique(unlist(c(high, low))))
}

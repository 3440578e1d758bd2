\name{vdpg_fit}
\alias{vdpg_fit}
\alias{print.vdpg_fit}
\alias{summary.vdpg_fit}
\alias{print.summary.vdpg_fit}
\alias{fitted.vdpg_fit}
\alias{residuals.vdpg_fit}
\alias{predict.vdpg_fit}
\alias{coef.vdpg_fit}
\alias{nobs.vdpg_fit}
\alias{sigma.vdpg_fit}
\alias{deviance.vdpg_fit}
\alias{df.residual.vdpg_fit}
\alias{update.vdpg_fit}
\alias{as.data.frame.vdpg_fit}
\alias{plot.vdpg_fit}
\alias{tidy.vdpg_fit}
\alias{glance.vdpg_fit}
\alias{augment.vdpg_fit}
\alias{fortify.vdpg_fit}
\alias{autoplot.vdpg_fit}
\title{Fit an Adaptive-Width Smooth, Choosing its Numbers from the Data}
\description{
  Smooths one series with \code{\link{vdpg}}, by default with
  \code{tolerance} and \code{max_half_width} chosen by cross-validation,
  and keeps the data, the smoothed values, the windows, the numbers used,
  what the choice searched and a robust estimate of the noise, with the
  methods R users expect of a fit: \code{predict} (with standard errors),
  \code{sigma}, \code{nobs}, \code{coef}, \code{as.data.frame},
  \code{update}, \code{plot}, and \pkg{broom}'s and \pkg{ggplot2}'s
  generics when those packages are installed.
}
\usage{
vdpg_fit(x, tolerance = "cv", max_half_width = "cv", na.rm = TRUE)

\method{print}{vdpg_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{vdpg_fit}(object, ...)
\method{fitted}{vdpg_fit}(object, ...)
\method{residuals}{vdpg_fit}(object, ...)
\method{predict}{vdpg_fit}(object, newdata = NULL, se.fit = FALSE,
        interval = c("none", "confidence"), level = 0.95, ...)
\method{coef}{vdpg_fit}(object, ...)
\method{nobs}{vdpg_fit}(object, ...)
\method{sigma}{vdpg_fit}(object, ...)
\method{deviance}{vdpg_fit}(object, ...)
\method{df.residual}{vdpg_fit}(object, ...)
\method{update}{vdpg_fit}(object, x, tolerance, max_half_width, na.rm, ...)
\method{as.data.frame}{vdpg_fit}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{vdpg_fit}(x, y, ..., which = c("fit", "residuals", "windows",
     "scores"), band = FALSE, level = 0.95, main = "vdpg fit")
\method{tidy}{vdpg_fit}(x, ...)
\method{glance}{vdpg_fit}(x, ...)
\method{augment}{vdpg_fit}(x, ...)
\method{fortify}{vdpg_fit}(model, data, ...)
\method{autoplot}{vdpg_fit}(object, band = TRUE, level = 0.95, ...)
}
\arguments{
  \item{x}{for \code{vdpg_fit} and \code{update}, one series: a numeric
    vector, a univariate time series (\code{ts}, \pkg{zoo}, \pkg{xts}) or
    a matrix of one column (fit the columns of a larger matrix, or the
    members of a list, one at a time). For the methods, a
    \code{"vdpg_fit"} object.}
  \item{tolerance, max_half_width}{\code{"cv"} to choose by
    cross-validation, or values as for \code{\link{vdpg}}.}
  \item{na.rm}{as for \code{\link{vdpg}}: by default the values present
    are smoothed and the missing positions left \code{NA}.}
  \item{object, model}{a \code{"vdpg_fit"} object.}
  \item{newdata}{\code{NULL} for every position of the series, or the
    positions (\code{1:n} for a plain series) or times (those of
    \code{time()} of a \code{ts}, the index of a \pkg{zoo} or \pkg{xts}
    series, as numbers, dates or date-times) at which to predict; or a
    data frame whose column \code{x}, or else its first, holds them.}
  \item{se.fit}{whether to return standard errors.}
  \item{interval}{\code{"confidence"} adds the limits \code{lwr} and
    \code{upr} of \code{level} normal intervals of the standard errors.}
  \item{level}{the coverage of the intervals and bands.}
  \item{digits}{significant digits printed.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; unused
    but \code{row.names}.}
  \item{y, data}{unused.}
  \item{which}{the panels to draw: the data and the smooth, the
    residuals, the window of every value, and (when numbers were chosen)
    the candidates' scores.}
  \item{band}{whether to draw the band of \code{level} standard errors
    around the smooth.}
  \item{main}{title of the top panel.}
  \item{\dots}{for \code{plot}, graphical parameters for the top panel;
    otherwise unused.}
}
\details{
  The choice is the one described in \code{\link{vdpg}} (section Choosing
  from the data): the fitted values are exactly
  \code{vdpg(x, fit$tolerance, fit$max_half_width, na.rm)} and the windows
  \code{vdpg_windows(x, fit$tolerance, fit$max_half_width, na.rm)}.
  Window sizes count the values a window averages, not the positions it
  spans.

  \strong{Noise and uncertainty.} \code{sigma} is a robust estimate of
  the noise's standard deviation from the first differences of the
  values, \code{mad(diff(x)) / sqrt(2)}: on independent noise of sd
  \eqn{s} each difference has sd \eqn{s\sqrt{2}}{s sqrt(2)}, a slowly
  varying signal only shifts the differences, which the median removes,
  and a jump or an outlier moves a few of them, which the median absolute
  deviation ignores. Its relative standard error is about
  \eqn{1.26/\sqrt{n}}{1.26 / sqrt(n)} on white noise; it is biased low
  under positively correlated noise. A fitted value is the mean of
  \eqn{L} values, so its standard error is \eqn{s/\sqrt{L}}{s / sqrt(L)}.
  These standard errors are \emph{conditional on the windows}: they treat
  the windows as fixed, while the smoother chose them from the same data
  (a window passes where its values agree), and they describe the noise
  in the mean over the window, not the distance to the signal at the
  value (the bias of a window that straddles a change is not in them).

  \strong{Degrees of freedom.} The fit is \eqn{Sy} with row \eqn{i} of
  \eqn{S} holding \eqn{1/L_i}{1 / L[i]} on the values of window \eqn{i},
  so \eqn{tr(S) = tr(S'S) = \sum 1/L_i}{trace(S) = trace(S'S) = sum(1 / L)}:
  the usual definitions of the equivalent number of parameters agree,
  conditional on the windows, and \code{df.residual} is \eqn{n} minus that
  sum, for which the residual sum of squares of pure noise has mean
  \eqn{s^2 (n - \sum 1/L_i)}{s^2 (n - sum(1 / L))}. The windows' choice
  from the data spends more than this: the residual standard error on
  these degrees of freedom (in \code{summary}) comes out low where the
  windows narrow to follow the noise, which is why \code{sigma} does not
  use the residuals.

  \strong{Prediction.} At a value used, \code{predict} gives its fitted
  value. Between two values used (at a missing position, or at a time
  between two positions), it gives the straight line between their fitted
  values: a missing value has no window of its own, the two means beside
  it are what the data say there, and the line is continuous and never
  beyond them; its standard error follows from the two means' variances
  and their covariance (\eqn{s^2} times the number of values their
  windows share, over the product of their sizes). Before the first value
  used or after the last (missing values at an end), it gives the nearest
  fitted value; outside the span of the series, \code{NA}. With
  \code{se.fit = TRUE} it returns, as \code{predict.lm} does, a list of
  \code{fit}, \code{se.fit}, \code{df} (the residual degrees of freedom)
  and \code{residual.scale} (\code{sigma}); the intervals use the normal
  quantile, as the noise's scale is not estimated from the residuals.

  \code{as.data.frame} (and \code{fortify}) gives one row per position:
  the position (or \code{time}, as the \code{ts}, \pkg{zoo} or \pkg{xts}
  series has it), \code{value}, \code{fit}, \code{residual}, the
  \code{first} and \code{last} positions of the window, its \code{size}
  in values and the standard error \code{se}; all but the position and
  the value are \code{NA} at missing positions (\code{predict} fills
  them). \code{augment} gives the same columns in \pkg{broom}'s names
  (\code{.fitted}, \code{.resid}, \code{.first}, \code{.last},
  \code{.size}, \code{.se.fit}); \code{tidy} the candidates tried (one
  row each: \code{max_half_width}, \code{tolerance}, \code{label},
  \code{score}, its standard error \code{se} where the choice gives one,
  \code{mean_size} and \code{chosen}), or the numbers used as one row
  when nothing was searched; \code{glance} one row of \code{nobs},
  \code{tolerance}, \code{max_half_width}, \code{sigma}, \code{df},
  \code{df.residual}, \code{deviance}, \code{mean_size}, \code{cv_score}
  and \code{searched}. These and \code{autoplot} (the data, the smooth
  and its band, with \pkg{ggplot2}) are registered when \pkg{generics}
  (loaded by \pkg{broom}) and \pkg{ggplot2} are loaded. \code{update}
  fits again with some arguments changed (the data kept unless \code{x}
  is given).

  \code{plot} draws the data and the smooth (and with \code{band = TRUE}
  the band of standard errors), the residuals, the window of every value
  (a bar from the first to the last value averaged, relative to the
  value's own; for more than 500 values the band between those ends) and,
  when numbers were chosen, the score of every candidate against its mean
  number of values per window, one line per kind of tolerance, with bars
  of one standard error where the choice gives them and a star on the
  candidate chosen. The x axis shows the positions, or the times of a
  \code{ts}, \pkg{zoo} or \pkg{xts} series. Beyond 4000 values each panel
  draws, in each of 2000 stretches, the lowest and highest value only
  (every spike stays visible; everything is computed on every value): a
  fit of \eqn{10^7} values draws in under a second.

  \code{print} and \code{summary} say in words what was chosen (\dQuote{a
  moving average of 31 values} when the tolerance lets every window
  pass), what was searched and what was not.
}
\value{
  \code{vdpg_fit} returns an object of class \code{"vdpg_fit"}, a list
  with
  \item{data}{\code{x} as given, and \code{values}, its doubles.}
  \item{fitted}{the smoothed values, as \code{vdpg} returns them.}
  \item{windows}{the \eqn{n \times 2}{n x 2} matrix of first and last
    positions (see \code{\link{vdpg_windows}}).}
  \item{tolerance, max_half_width}{the numbers used.}
  \item{chosen}{whether each was asked to be chosen by cross-validation.}
  \item{search}{what the choice searched: \code{candidates} (\code{NULL}
    when nothing was searched, otherwise the data frame that \code{tidy}
    returns), \code{noise} (the neighbours left out on each side of a
    value predicted, as \code{block}, and the noise's sd in which the
    score is counted, as \code{sd}: the differences' scale, divided by
    \eqn{\sqrt{1 - \phi}}{sqrt(1 - phi)} where the noise is read as
    correlated), \code{rule} and \code{fallback}
    (why the choice fell back on the defaults, or \code{NA}).}
  \item{noise_sd}{the estimate \code{sigma} returns.}
  \item{n, na.rm, call}{the number of values smoothed, \code{na.rm} and
    the call.}
  \code{fitted} returns the smoothed values, \code{residuals} the data
  minus them, in the same shape; \code{coef} the numbers used;
  \code{nobs} the number of values smoothed; \code{summary} an object
  that prints; \code{print} and \code{plot} return \code{x} invisibly.
}
\seealso{\code{\link{vdpg}}, \code{\link{vdpg_windows}},
  \code{\link{vdpg_smooth}} for \code{geom_smooth()},
  \code{\link{adaptive_tolerance}}}
\examples{
fit <- vdpg_fit(Nile)
fit
summary(fit)
c(coef(fit), sigma = sigma(fit), nobs = nobs(fit))
head(as.data.frame(fit))
plot(fit, band = TRUE)

# Missing values: left out of the windows, filled in by predict().
ozone <- vdpg_fit(airquality$Ozone, NULL, 10)
ozone
p <- predict(ozone, se.fit = TRUE)
head(cbind(value = airquality$Ozone, fit = p$fit, se = p$se.fit))
predict(ozone, c(4.5, 200))   # between two positions; outside: NA

set.seed(2)
x <- 2 * sin(seq_len(1000) / 80) + rnorm(1000)
fit <- vdpg_fit(x)
# The same numbers given explicitly give the same values.
identical(fitted(fit), vdpg(x, fit$tolerance, fit$max_half_width))
update(fit, max_half_width = 5)
}

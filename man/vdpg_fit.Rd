\name{vdpg_fit}
\alias{vdpg_fit}
\alias{print.vdpg_fit}
\alias{summary.vdpg_fit}
\alias{print.summary.vdpg_fit}
\alias{fitted.vdpg_fit}
\alias{residuals.vdpg_fit}
\alias{plot.vdpg_fit}
\title{Fit an Adaptive-Width Smooth, Choosing its Numbers from the Data}
\description{
  Smooths one series with \code{\link{vdpg}}, by default with
  \code{tolerance} and \code{max_half_width} chosen by cross-validation,
  and keeps the data, the smoothed values, the windows, the numbers used
  and the cross-validation scores of every candidate tried.
}
\usage{
vdpg_fit(x, tolerance = "cv", max_half_width = "cv", na.rm = FALSE)

\method{print}{vdpg_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{vdpg_fit}(object, ...)
\method{fitted}{vdpg_fit}(object, ...)
\method{residuals}{vdpg_fit}(object, ...)
\method{plot}{vdpg_fit}(x, y, ..., main = "vdpg fit")
}
\arguments{
  \item{x}{for \code{vdpg_fit}, one series: a numeric vector, a univariate
    time series or a matrix of one column (fit the columns of a larger
    matrix one at a time). For the methods, a \code{"vdpg_fit"} object.}
  \item{tolerance, max_half_width}{\code{"cv"} to choose by
    cross-validation, or values as for \code{\link{vdpg}}.}
  \item{na.rm}{as for \code{\link{vdpg}}.}
  \item{object}{a \code{"vdpg_fit"} object.}
  \item{digits}{significant digits printed.}
  \item{y}{unused.}
  \item{main}{title of the top panel.}
  \item{\dots}{for \code{plot}, graphical parameters for the top panel;
    otherwise unused.}
}
\details{
  The choice is the one described in \code{\link{vdpg}} (section Choosing
  from the data): the fitted values are exactly
  \code{vdpg(x, fit$tolerance, fit$max_half_width, na.rm)} and the windows
  \code{vdpg_windows(x, fit$tolerance, fit$max_half_width, na.rm)}.

  \code{plot} draws the data and the smooth, beneath them the window of
  every value (a vertical bar from the first to the last position
  averaged, relative to the value's own position; for more than 500
  values, the band between those ends), and, when numbers were
  chosen, the cross-validation score of every candidate against
  \code{max_half_width}, one line per tolerance factor, the choice
  starred.

  \code{summary} reports the distribution of the window sizes, the share
  of windows at the widest, the number of values left alone, the residual
  standard deviation and the sum of \eqn{1/L} over the windows, the trace
  of the averaging. That trace is not an honest number of parameters: the
  windows are chosen from the data, narrowing exactly where the residuals
  would be large, so a generalised cross-validation built on it prefers
  windows far too narrow.
}
\value{
  \code{vdpg_fit} returns an object of class \code{"vdpg_fit"}, a list
  with
  \item{data}{\code{x} as given.}
  \item{fitted}{the smoothed values, as \code{vdpg} returns them.}
  \item{windows}{the \eqn{n \times 2}{n x 2} matrix of first and last
    positions (see \code{\link{vdpg_windows}}).}
  \item{tolerance, max_half_width}{the numbers used.}
  \item{chosen}{whether each was chosen by cross-validation.}
  \item{cv}{\code{NULL} when nothing was chosen, or a data frame of the
    candidates tried: \code{max_half_width}, \code{factor} (of the default
    tolerance; \code{Inf} for the moving average, \code{NA} for a given
    tolerance), \code{tolerance}, \code{score} (the mean squared
    prediction error, the values kept alone scored as described in
    \code{\link{vdpg}}) and \code{mean_size} (the mean number of values
    averaged).}
  \item{neighbourhood}{the number of values left out on each side of the
    value predicted.}
  \item{n, call}{the number of values smoothed and the call.}
  \code{fitted} returns the smoothed values, \code{residuals} the data
  minus them, in the same shape; \code{summary} an object that prints;
  \code{print} and \code{plot} return \code{x} invisibly.
}
\seealso{\code{\link{vdpg}}, \code{\link{vdpg_windows}},
  \code{\link{adaptive_tolerance}}}
\examples{
fit <- vdpg_fit(Nile)
fit
summary(fit)
head(residuals(fit))
plot(fit)

set.seed(2)
x <- 2 * sin(seq_len(1000) / 80) + rnorm(1000)
fit <- vdpg_fit(x)
c(chosen = fit$max_half_width, default = 10)
# The same numbers given explicitly give the same values.
identical(fitted(fit), vdpg(x, fit$tolerance, fit$max_half_width))
}

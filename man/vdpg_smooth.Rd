\name{vdpg_smooth}
\alias{vdpg_smooth}
\title{vdpg as a Smoothing Method for ggplot2}
\description{
  A method for \pkg{ggplot2}'s \code{geom_smooth()} and
  \code{stat_smooth()}: the y values, in the order of x, smoothed by
  \code{\link{vdpg_fit}}, which predicts (with standard errors) at any x
  within their range.
}
\usage{
vdpg_smooth(formula, data, weights = NULL, tolerance = "cv",
            max_half_width = "cv", na.rm = TRUE, ...)
}
\arguments{
  \item{formula}{a formula \code{y ~ x}.}
  \item{data}{a data frame holding the variables of \code{formula}.}
  \item{weights}{unused: every value counts alike in a window's mean.}
  \item{tolerance, max_half_width, na.rm}{as for \code{\link{vdpg_fit}};
    pass them through \code{method.args}.}
  \item{\dots}{unused.}
}
\details{
  The smoother sees the values in the order of x only, not the distances
  between them; ties in x keep their order in the data. \code{geom_smooth()}
  draws the fit at \code{n} points (80 by default) spread over the range of
  x, between which it draws straight lines: give \code{n} about the number
  of values to see every window's mean. The band is that of the standard
  errors of \code{\link{predict.vdpg_fit}}, conditional on the windows.
}
\value{A \code{"vdpg_fit"} object whose index is the sorted x.}
\seealso{\code{\link{vdpg_fit}}}
\examples{
fit <- vdpg_smooth(y ~ x, data.frame(x = as.numeric(time(Nile)),
                                     y = as.vector(Nile)))
predict(fit, data.frame(x = c(1900, 1900.5)), se.fit = TRUE)
if (requireNamespace("ggplot2", quietly = TRUE)) {
  frame <- data.frame(year = as.numeric(time(Nile)), flow = as.vector(Nile))
  print(ggplot2::ggplot(frame, ggplot2::aes(year, flow)) +
          ggplot2::geom_point() +
          ggplot2::geom_smooth(method = vdpg_smooth, formula = y ~ x,
                               n = 200))
}
}

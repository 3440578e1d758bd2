\name{vdpg_cv}
\alias{vdpg_cv}
\title{Choosing the Smoothing from the Data}
\description{
  With \code{tolerance = "cv"} or \code{max_half_width = "cv"} (or both)
  the numbers are chosen for every column by cross-validation, and the
  result is exactly, bit for bit, that of \code{vdpg} called with the
  chosen numbers on that column. Each candidate is scored by the mean
  squared error of predicting every value by the mean of its window
  without it: \eqn{(L \bar{s} - x_i) / (L - 1)}{(L s - x[i]) / (L - 1)}
  for a window of \eqn{L} values with mean \eqn{\bar{s}}{s}. Where the
  noise is correlated (estimated from the lag-one autocorrelation of the
  first differences) the 1 to 4 values on each side of \eqn{i} (1 to 6
  below 500 values) are left out as well, since leaving out one value
  under correlated noise chooses windows far too narrow; fewer, down to
  none, where the series oscillates within that reach (the departures
  from its least-squares parabola correlate below
  \eqn{-\max(1/4, 4/\sqrt n)}{-max(1/4, 4/sqrt(n))} at a lag up to
  twice the reach), since leaving out half a cycle averages a season
  away. A value whose window holds nothing else (a
  window of one value, which keeps the value as it is) is predicted by the
  mean of its nearest neighbours outside what is left out, and as the fit
  there is the value itself, its squared error counts twice (once for the
  fit, once for the value as the observation that checks it), except
  where its departure from its neighbours is one the noise cannot
  explain: more than 4.5 times the scale (MAD) of the departures of every
  value from the median of its two neighbours on each side, in a series
  whose departures have tails like a normal's (no more of them between 3
  and 4.5 scales than a normal noise gives, and a normal mean square
  within 4.5). Such a value is taken for signal, a one-value peak, and
  scored twice the noise variance, what predicting a new observation
  there costs. Below about 370 values, where a normal series expects
  less than one departure between 3 and 4.5 scales, the tails are taken
  for a normal's when the kurtosis of the departures without the two
  largest is at most 3 (a normal's), and some departure exceeds 4.5
  scales; below 104 values no value is taken for signal. The numbers chosen are those of
  the smoothest candidate (the most values averaged, on average) whose
  score is within one standard error of the lowest (three quarters of one
  from 500 values on), the standard error of the difference of the two
  candidates' squared errors, the peaks taken for signal left out (on
  series of up to 200 000 values; on longer ones, the lowest score).
  Below 500 values, where neighbouring candidates' scores differ by less
  than their noise, the lowest is found on each score averaged with those
  of the next narrower and the next wider candidate of the same tolerance
  factor, and the numbers chosen are those of the candidate, among those
  within the standard error that no smoother candidate scores as well
  as, whose mean window size is nearest (on a log scale) to the geometric
  mean of the smoothest's and the lowest's.
}
\details{
  \code{max_half_width} is searched on the grid \eqn{2, 4, 8, \dots} up to
  a quarter of the length, each with the default tolerance and with
  tolerance 1 (the moving average). Where a value can be taken for
  signal, a quarter of the default tolerance is tried at the best width
  and at 2 and 4 times it, and on series of fewer than 500 values the
  largest tolerance that keeps every such value alone in its window at
  every width of the grid. The best is then refined
  by ratios of \eqn{\sqrt 2}{sqrt(2)} in the width; the tolerance as
  \code{adaptive_tolerance(n, max_half_width)} times a factor from 1/2 to
  2 of the best one, or 1. A given number (or \code{NULL}) for the other argument is kept
  fixed. The chosen numbers are returned as the attributes
  \code{"tolerance"} and \code{"max_half_width"} of the result (one value
  per column); \code{\link{vdpg_fit}} keeps the scores of every candidate
  as well. A series with missing values (without \code{na.rm}) or
  infinite ones is not searched: it gets \code{max_half_width = 10} and
  the default tolerance, and the warning of those values.

  The choice costs one computation of the windows per candidate (the
  moving averages excepted), about 13 of them at
  \eqn{n = 10^5}{n = 1e5}: the search over widths stops once two in a
  row score more than 10\% above the best. In all it takes about 140 to
  360 times one default call: on a sine in white noise about 0.025 s at
  \eqn{n = 10^4}{n = 1e4}, 0.23 s at \eqn{10^5}{1e5} and 1.3 s at
  \eqn{10^6}{1e6} (1 to 2.8 times \code{\link{smooth.spline}}), up to
  twice as long at \eqn{10^6}{1e6} when the noise is correlated.
  In one series an outlier and a one-value peak look alike: in normal
  noise a lone value far from its neighbours (an outlier of 12 sd, or a
  peak of 8) is kept as signal, while in heavy-tailed noise such values
  are diluted; in 200 values, a peak of 8 sd in N(0, 1) noise is taken
  for signal four times in five, a series of t(3) noise for normal one
  time in 25. A lone
  peak is kept only where that is worth more to the score than the low
  tolerance keeping it costs elsewhere: one of 8 sd in 1000 to
  \eqn{10^4}{1e4} values of N(0, 1) noise is smeared, one of 20 sd mostly
  kept, and peaks every few hundred values are kept. Remove
  outliers first (for instance with \code{\link{runmed}}) when they are
  not signal. \code{vignette("measurements", package = "vdar")} compares
  the choice with the default and with other smoothers.
}
\seealso{
  \code{\link{vdpg}}, \code{\link{vdpg_windows}}, \code{\link{vdpg_fit}}.
}
\examples{
# One-value peaks of 8 in N(0, 1) noise: no normal noise reaches so far, so
# the cross-validated choice keeps them as signal, where the default
# trims them.
set.seed(4)
at <- seq(125, 1000, by = 250)
spiky <- replace(rnorm(1000), at, rnorm(4) + 8)
round(rbind(data = spiky[at], cv = vdpg(spiky, "cv", "cv")[at],
            default = vdpg(spiky)[at]), 2)
}
\keyword{smooth}

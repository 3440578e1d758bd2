\name{vdpg_cv}
\alias{vdpg_cv}
\title{Choosing max_half_width and tolerance from the data}
\description{
With \code{tolerance = "cv"} and/or \code{max_half_width = "cv"},
\code{\link{vdpg}()}, \code{\link{vdpg_windows}()} and
\code{\link{vdpg_fit}()} choose the numbers for each series (each column
of a matrix, each member of a list) by cross-validation, and return the
result of the ordinary call with the numbers chosen, which they attach as
the attributes \code{"tolerance"} and \code{"max_half_width"} (one value
per column). This page says how the choice is made.
}
\section{Principles}{
\describe{
\item{The score.}{Every candidate \eqn{(M, t)} is scored by how well its
  windows predict each value with a block of \eqn{h} values on each side
  left out (\eqn{h}-block cross-validation; \eqn{h = 0} is leaving one
  out): for a window of \eqn{L} values of sum \eqn{S}, of which \eqn{k}
  lie in the block (sum \eqn{S_b}), the prediction is
  \eqn{(S - S_b) / (L - k)}. The error is Huber's loss of the prediction
  error, squared up to 3 noise standard deviations and linear beyond, so
  that a value far out in a heavy tail or one outlier says little. Where
  a window holds nothing outside the block (with \eqn{h = 0}: a value
  kept alone) nothing validates the value; its error is then the noise
  variance plus the squared distance of the candidate's fit from the
  nearest values beyond the block. Two candidates therefore score alike
  only where their fits agree: none wins by a tie of values it could not
  validate.}
\item{The noise model.}{The noise's scale is the median absolute deviation
  of the first differences, times \eqn{1.4826 / \sqrt{2}} (the root mean
  square of the differences where more than half of them are equal). Its
  correlation is read from the residuals of two pilot fits (the default
  smoother at \code{max_half_width} 4 and 10, with its threshold lowered
  to the share of the series' difference energy that noise of that scale
  accounts for, so that the pilots narrow at a strong signal's jumps and
  peaks instead of leaving them in the residuals), not from the raw
  differences, which a signal makes look correlated: under AR(1) noise of
  coefficient \eqn{\phi} the residuals' lag-one correlation is a known
  function of \eqn{\phi} through a pilot's windows, and the smaller of
  the two pilots' estimates is kept (signal left in the residuals, which
  grows with the pilot's width, reads as correlation; the noise's own
  does not depend on the pilot). Where it exceeds
  \eqn{\max(0.1, 2/\sqrt{m})} (\eqn{m} residuals), the block leaves out
  the nearest \eqn{h} neighbours on each side, the smallest \eqn{h} with
  \eqn{\phi^{h+1} / (1 - \phi) \le 0.2} (the total correlation of the
  values beyond the block), at most 20. Where the residuals turn against
  themselves within its reach it is lowered to half the lag of the turn,
  to no less than 1 (a lag-one correlation alone makes leaving one value
  out follow the noise), and to 0 where their correlation recurs, falling
  below minus half its lag-one value and rising again above half of it
  (a season or a cycle is signal, not noise). Where a block is left out,
  the noise's sd is the differences' scale divided by
  \eqn{\sqrt{1 - \phi}}: the differences of AR(1) noise of sd
  \eqn{\sigma} read \eqn{\sigma \sqrt{1 - \phi}}, while a value held
  out carries the whole \eqn{\sigma^2}; the score's loss and its
  estimate for values nothing validates are in units of that sd.}
\item{The candidates.}{\code{max_half_width} on a geometric grid of ratio 2
  from 2, each with 1/4, 1/2 and 1 times the default
  \code{\link{adaptive_tolerance}(n, M)} and the moving average (tolerance
  1). Where a strong signal dominates the series' difference energy
  (on which the default threshold is set), the factor 1/4 is halved, up
  to two more times, while it stays at or above the noise's share of that
  energy times 1/4, so that windows can stop at features well above the
  noise; then \eqn{M \times \sqrt{2}^{\pm 1}} around the lowest score at its
  tolerance and the neighbouring ones. A given number is kept as given.}
\item{The rule.}{One standard error: of the candidates whose mean paired
  difference of errors from the lowest (value by value) is at most one
  standard error of that mean, the smoothest (the largest mean number of
  values averaged, then the larger \eqn{M}, then the larger tolerance).}
}
Nothing depends on the series' length through a switch: the constants
that depend on \eqn{n} do so continuously. Every quantity the choice
rests on is formed with double operations in a fixed order (no
\code{sum()}, \code{mean()}, \code{cumsum()} or \code{sd()}, which use
long double where the platform has one), on the values centred on their
median and divided by a power of 2, so that the choice is the same on
every platform, for \code{a * x + b} at every power of 2 \code{a} at which
the plain call gives no warning, and for the series reversed.
}
\section{Cost}{
A window of \eqn{L} values costs \eqn{n L} additions. The widest
\code{max_half_width} tried is the larger of 256 and \eqn{2^{30} / (2 n)},
and at most \eqn{n / 4}: the final smoothing then costs at most about
\eqn{2^{30}} additions, or \eqn{511 n} (a few default calls) where that is
more. Series of more than \eqn{2^{13}} values are scored on 8 evenly spread
stretches of \eqn{2^{10}} values each, cut with margins of \eqn{2M + 2}
values so that their windows are those of the whole series (found with
the whole series' threshold): the share of values scored falls
continuously from 1 as \eqn{n} grows. At \eqn{10^6} values the whole
choice, the final smoothing included, costs 2 to 34 default \code{vdpg()}
calls, at \eqn{10^7} 2 to 7, with a peak memory of 2.4 to 4.5 times the
input at \eqn{10^7} (\code{bench/cv_speed.R}). The choice can be interrupted.
}
\section{Fallback}{
Where the data cannot tell, the choice is the default
(\code{max_half_width = 10}, or the one given, and the default tolerance,
or the one given), and \code{\link{vdpg_fit}()} records why in its
\code{fallback}: a series of fewer than 8 values, a constant one, missing
or infinite values (the plain call then warns as it does), values outside
the range in which the smoother's threshold is defined (the plain call
warns), or candidates that all score exactly alike.
}
\section{Where it fails}{
Measured on the panel of \code{bench/panel.R} (every figure from the half
it names) and on series that ship with R; a better smoother for each case
is named in \code{vignette("measurements", package = "vdar")}.
\itemize{
\item{A signal that changes a lot from one value to the next, such as a
  doppler sampled at 100 values, leaves itself in the pilots' residuals
  and reads as strongly correlated noise: the block then leaves out the
  values that would show the signal, and the choice's error is 20 to 55
  times the best setting's in hindsight (both halves), though below the
  default's.}
\item{A random walk's steps read as AR(1) noise of coefficient near 1: on
  the stock indices and other random-walk-like series the choice smooths
  over swings that the data hold, and the data themselves, interpolated,
  predict held-out values better.}
\item{A single value far from its neighbours is taken for an outlier and
  smoothed over: nothing else in the series can validate it, and in
  heavy-tailed noise it is one. One-value peaks of 8 noise sd cost 4 to 5
  times the best setting from 500 values (tuning half).}
\item{Above \eqn{2^{13}} values the eight stretches scored can miss rare
  features: at \eqn{10^5} values decays after four jumps cost 7 times
  the best setting (tuning half) and blocks at signal-to-noise 15 more
  than the default (validation half); scoring the whole series removes
  that (tuning median 1.01 against 1.10) at 4.6 times the time (0.94 s
  against 0.21 s at \eqn{10^5} values), and twice the values scored take
  more than 50 default calls at \eqn{10^6}; more, shorter stretches and a
  sample stratified by the stretches' roughness were no better.}
\item{At 100 values the choice varies from series to series more than
  the best setting in hindsight does: its median over the validation
  half's kinds is 2 times the best setting's error, where translation
  invariant Haar wavelets and the fused lasso have 1.16 and 1.27. Mallows'
  criterion (with the windows' sizes or with generalized degrees of
  freedom) and windows found without the value they predict were measured
  in its place and did no better on the tuning half (\code{R/cv_constants.R}
  has their figures).}
}
}
\seealso{
\code{\link{vdpg}}, \code{\link{vdpg_fit}}, \code{\link{adaptive_tolerance}}.
}
\examples{
set.seed(1)
f <- rep(c(0, 10, -5, 8, 0), each = 20)
x <- f + rnorm(100)
y <- vdpg(x, "cv", "cv")
attr(y, "max_half_width")
attr(y, "tolerance")
c(chosen = mean((y - f)^2), raw = mean((x - f)^2))
}
\keyword{smooth}

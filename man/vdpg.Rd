\name{vdpg}
\alias{vdpg}
\title{Smooth a Series with Windows that Adapt to its Roughness}
\description{
  Replaces every value of a numeric series by the mean of the series over a
  window around it. Each window is as wide as the local roughness allows:
  smooth stretches get wide windows, rough stretches and jumps narrow ones.
  Results are identical, bit for bit, on every platform.
}
\usage{
vdpg(x, tolerance = 0.05, max_half_width = 10)
}
\arguments{
  \item{x}{a numeric (double, integer or logical) vector or time series.
    Integer and logical values are converted to double.}
  \item{tolerance}{a single number: the fraction of the whole series'
    difference energy that one window may hold (see Details).}
  \item{max_half_width}{a single whole number of at least 1: the largest
    half-width considered. A window of half-width \eqn{w} holds up to
    \eqn{2w - 1} values; 1 leaves the series unchanged.}
}
\details{
  The \emph{difference energy} of a stretch \eqn{x_{lo}, \dots, x_{hi}} is
  \eqn{\sum_{k=lo}^{hi-1} (x_{k+1} - x_k)^2}; \eqn{E} is the energy of the
  whole series and \eqn{T = E \times}{T = E *} \code{tolerance} the energy
  a window may hold. For index \eqn{i} and half-width \eqn{w} the window is
  \eqn{\max(1, i-w+1), \dots, \min(n, i+w-1)}{max(1, i-w+1), ..., min(n, i+w-1)}.

  The smoother works in three steps.
  \enumerate{
    \item Every index gets the half-width \eqn{h_i}: half-widths
      \eqn{2, 3, \dots} up to \code{max_half_width} are tried in turn and
      \eqn{h_i} is the last one whose window holds at most \eqn{T}, or 1
      when half-width 2 already holds more.
    \item Isolated peaks are lowered: where \eqn{x_i} is strictly above both
      neighbours and \eqn{h_i} is strictly above both neighbours' half-widths,
      \eqn{h_i} drops by 2 (to 1 when it is 3 or less).
    \item On each side the window reaches further along a run of strictly
      growing half-widths: with \eqn{r} such steps to the left (at most
      \code{max_half_width} and the distance to the series' start), the left
      half-width is \eqn{\max(h_i, \min(r + 1, \mathit{reach}))}{max(h_i, min(r + 1, reach))};
      likewise on the right. The result is the mean of \code{x} over the
      window so chosen.
  }

  Every energy and every window sum is accumulated afresh, in increasing
  index order, in double precision without fused multiply-adds, so the
  result does not depend on the platform, the compiler or the order in
  which the work is done.

  In a series whose roughness is even throughout, a window of half-width
  \eqn{w} holds about \eqn{2(w - 1)/(n - 1)} of the energy. The default
  \code{tolerance = 0.05} therefore admits windows over about 5\% of the
  series where it is evenly rough, wider windows where it is smoother and
  narrow ones at jumps; the default \code{max_half_width = 10} caps windows
  at 19 values, a moderate moving average. Half-widths above
  \eqn{n + 2} reach past both ends of the series and smooth exactly as
  \eqn{n + 2} does.

  A missing value (\code{NA} or \code{NaN}) anywhere in a series of two or
  more values, or two neighbouring infinities of the same sign, make
  \eqn{E} undefined: no window is accepted and the series is returned as
  it is (with \code{-0} as \code{0}).
}
\value{
  A double vector like \code{x}, with its attributes (names, time-series
  attributes, dimensions) kept. A matrix is smoothed as one series of its
  elements in column-major order.
}
\seealso{\code{\link{vdp2w}} for the map of acceptable half-widths.}
\examples{
x <- c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1)
vdpg(x, tolerance = 0.1, max_half_width = 4)

smooth_nile <- vdpg(Nile)
plot(Nile, col = "grey")
lines(smooth_nile, lwd = 2)
}

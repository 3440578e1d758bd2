\name{adaptive_tolerance}
\alias{adaptive_tolerance}
\title{The Default Tolerance for a Series of a Given Length}
\description{
  The tolerance that \code{\link{vdpg}}, \code{\link{vdpg_windows}} and
  \code{\link{vdp2w}} use when \code{tolerance = NULL}: it lets the windows
  of the largest half-width pass on most of an evenly rough stretch and
  narrows them across a jump or on a stretch much rougher than the rest,
  whatever the length of the series.
}
\usage{
adaptive_tolerance(n, max_half_width = 10)
}
\arguments{
  \item{n}{a single finite non-negative number: the number of values
    smoothed. A number of another class (such as \pkg{bit64}'s
    \code{integer64}) is read through its \code{as.double()} method;
    \code{Inf} is refused, since no series has that many values.}
  \item{max_half_width}{a single whole number from 1 to
    \code{.Machine$integer.max}: the largest half-width considered.}
}
\details{
  With \eqn{M} = \code{max_half_width}, \eqn{m = 2(M - 1)} and
  \eqn{\rho = 1 + 2/\sqrt{M - 1}}{rho = 1 + 2 / sqrt(M - 1)}, the
  tolerance is
  \deqn{\min\left(1, \frac{\rho m}{n - 1 + (\rho - 1) m}\right),}{min(1, rho m / (n - 1 + (rho - 1) m)),}
  and 1 when \eqn{n < 2} or \eqn{M < 2}. A window of half-width \eqn{M}
  holds \eqn{m} of the \eqn{n - 1} differences, and this tolerance lets it
  pass exactly while the mean of its squared differences is at most
  \eqn{\rho} times the mean over the rest of the series. On white noise the
  energy of such a window has a relative standard deviation of about
  \eqn{\sqrt{3/m}}{sqrt(3 / m)}, so \eqn{\rho} (5/3 for \eqn{M = 10})
  stands 1.6 standard deviations above the mean: about 94\% of the widest
  windows pass on evenly rough noise at every \eqn{n}, while a stretch more
  than \eqn{\rho} times as rough as the rest, or a jump larger than about
  \eqn{2\sqrt{2}(M - 1)^{1/4}}{2 sqrt(2) (M - 1)^(1/4)} standard deviations
  of the noise (4.9 for \eqn{M = 10}), narrows them. A series with no more
  than \eqn{2M - 1} values gets 1: every window passes and the smoother is
  the moving average.

  Which \eqn{n} counts: for \code{vdpg()} and \code{vdpg_windows()} every
  column of a matrix is a series of its own, and \eqn{n} is the number of
  values smoothed in it (the non-missing ones when \code{na.rm = TRUE}).
  \code{vdp2w()} shares one threshold over a matrix of \eqn{r} rows and
  \eqn{c} columns, whose energy sums \eqn{c(r - 1)} differences, so
  \eqn{n = c(r - 1) + 1}: a series with as many differences.

  An explicit \code{tolerance} keeps its meaning, a fraction of the energy
  of the whole input: a fixed one such as 0.1 lets every window pass once
  the series is a few hundred values long.
}
\value{
  A single number in \eqn{(0, 1]}.
}
\seealso{
  \code{\link{vdpg}}; \code{vignette("measurements", package = "vdar")}
  for measurements of the default on simulated and real series at several
  lengths.
}
\examples{
adaptive_tolerance(100)
adaptive_tolerance(1e5)
adaptive_tolerance(1e5, max_half_width = 30)

# On noise the share of windows at the largest half-width stays near 94\%
# as the series grows, and a jump of 8 noise standard deviations narrows
# the windows around it at every length.
share_widest <- function(n) {
  x <- rnorm(n) + 8 * (seq_len(n) > n / 2)
  widths <- vdp2w(x, tolerance = adaptive_tolerance(n), max_half_width = 10)
  c(n = n, widest = mean(widths == 10),
    at_jump = widths[n / 2 + 0:1])
}
set.seed(1)
rbind(share_widest(200), share_widest(1e5))

# The shared threshold of vdp2w(): a matrix counts its differences.
adaptive_tolerance(ncol(volcano) * (nrow(volcano) - 1) + 1)
}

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
vdpg(x, tolerance = 0.1, max_half_width = 10)
}
\arguments{
  \item{x}{a numeric (double, integer or logical) vector, matrix, array or
    time series. Integer and logical values are converted to double. Each
    column of a matrix (of every slice of an array) is smoothed as a series
    of its own.}
  \item{tolerance}{a single number: the fraction of the series' difference
    energy that one window may hold (see Details).}
  \item{max_half_width}{a single whole number from 1 to
    \code{.Machine$integer.max}: the largest half-width considered. A
    window of half-width \eqn{w} holds up to \eqn{2w - 1} values; 1 leaves
    the series unchanged.}
}
\details{
  Indices run from 1 to \eqn{n}. The \emph{difference energy} of the
  stretch \eqn{x_{lo}, \dots, x_{hi}}{x[lo], ..., x[hi]} is
  \deqn{\sum_{k=lo}^{hi-1} (x_{k+1} - x_k)^2,}{sum over k = lo, ..., hi - 1 of (x[k+1] - x[k])^2,}
  \eqn{E} is the energy of the whole series and
  \eqn{T = E \times}{T = E *} \code{tolerance}. The window of half-width
  \eqn{w} around index \eqn{i} is
  \eqn{\max(1, i-w+1), \dots, \min(n, i+w-1)}{max(1, i-w+1), ..., min(n, i+w-1)};
  it is acceptable when its energy is at most \eqn{T}.

  The smoother works in three steps.
  \enumerate{
    \item Every index gets a half-width \eqn{h_i}{h[i]}: half-widths
      \eqn{2, 3, \dots} up to \code{max_half_width} are tried in turn and
      \eqn{h_i}{h[i]} is the last acceptable one before the first that is
      not, or 1 when half-width 2 is not acceptable.
    \item Isolated peaks are lowered: from the second index to the last
      but one, in order, where \eqn{x_i}{x[i]} is strictly above both
      neighbours and \eqn{h_i}{h[i]} strictly above both neighbours'
      half-widths, \eqn{h_i}{h[i]} drops by 2 (to 1 when it is 3 or less).
    \item On the left, let \eqn{L = \min(i - 1, M)}{L = min(i - 1, M)} with
      \eqn{M} = \code{max_half_width}, and let \eqn{r} count the steps
      \eqn{k = 0, 1, \dots} below \eqn{L} over which the half-width grows
      strictly moving left, \eqn{h_{i-k-1} > h_{i-k}}{h[i-k-1] > h[i-k]},
      up to the first that does not grow. The window starts at the left end
      of the window of half-width
      \eqn{\max(h_i, \min(r + 1, L))}{max(h[i], min(r + 1, L))}; its right
      end is found likewise with \eqn{\min(n - i, M)}{min(n - i, M)}. The
      result at \eqn{i} is the mean of \code{x} over that window.
  }

  Every energy and every window sum is accumulated in increasing index
  order from zero in double precision, each square rounded before it is
  added, without fused multiply-adds: the result does not depend on the
  platform or the compiler. The methods used avoid repeating additions
  without changing any of them.

  Where a series is evenly rough, a window of half-width \eqn{w} holds
  about \eqn{2(w - 1)/(n - 1)} of its energy. The default
  \code{tolerance = 0.1} therefore admits windows over about a tenth of an
  evenly rough series, wider windows where it is smoother and narrow ones
  at jumps; the default \code{max_half_width = 10} caps windows at 19
  values, a moderate moving average, and sets the degree of smoothing of
  long series. Noisy series with isolated outliers want a larger
  tolerance. With a tolerance of 1 or more every window is acceptable and
  the result is the centred moving average of \eqn{2M - 1} values,
  shortened at the ends. Half-widths above \eqn{n + 2} reach past both ends
  and smooth exactly as \eqn{n + 2} does.

  A missing value (\code{NA} or \code{NaN}) in a series of two or more
  values, or two neighbouring infinities of the same sign, leave \eqn{E}
  undefined: no window is acceptable, the series is returned as it is
  (with \code{-0} as \code{0}) and a warning says so. Remove or fill the
  missing values first, for example with \code{\link{approx}}.
}
\value{
  A double vector, matrix or array like \code{x}, with its attributes
  (names, dimensions, time-series attributes) kept. To smooth the elements
  of a matrix as one series in column-major order, pass
  \code{as.vector(x)}.
}
\seealso{
  \code{\link{vdp2w}} for the map of acceptable half-widths;
  \code{\link{vdar-package}} for how the smoother compares with
  \code{\link{filter}}, \code{\link{runmed}} and \code{\link{supsmu}}.
}
\examples{
x <- c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1)
vdpg(x, tolerance = 0.1, max_half_width = 4)

# The drop of the Nile's flow around 1898 stays sharp.
smooth_nile <- vdpg(Nile)
plot(Nile, col = "grey")
lines(smooth_nile, lwd = 2)

# Every column of a multivariate series is smoothed on its own.
stocks <- vdpg(EuStockMarkets, tolerance = 0.01, max_half_width = 20)
head(stocks)
}

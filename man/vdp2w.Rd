\name{vdp2w}
\alias{vdp2w}
\title{Map the Widest Acceptable Window of Every Element in its Column}
\description{
  For every element of a numeric matrix, the largest half-width, up to
  \code{max_half_width}, whose window within the element's column holds at
  most a fraction \code{tolerance} of the difference energy of the whole
  matrix.
}
\usage{
vdp2w(x, tolerance = NULL, max_half_width = 10)
}
\arguments{
  \item{x}{a numeric (double, integer or logical) matrix or array; a vector
    or univariate time series is taken as a single column. The values of
    an object of any other class are read through its \code{as.double()}
    method.}
  \item{tolerance}{\code{NULL}, for the default described below, or a
    single non-negative number: the fraction of the matrix's difference
    energy that one window may hold.}
  \item{max_half_width}{a single whole number from 1 to
    \code{.Machine$integer.max}: the largest half-width considered.}
}
\details{
  Every column is a series of its own. The difference energy \eqn{E} of
  the matrix is the sum of \eqn{(x_{k+1,c} - x_{k,c})^2}{(x[k+1, c] - x[k, c])^2}
  over all columns \eqn{c} and rows \eqn{k}, accumulated column after
  column in one sum: no difference is taken across two columns. One
  threshold \eqn{T = E \times}{T = E *} \code{tolerance} serves every
  column, so a rough column widens the windows of the others. The window
  of half-width \eqn{w} around row \eqn{i} is rows
  \eqn{\max(1, i-w+1), \dots, \min(n_r, i+w-1)}{max(1, i-w+1), ..., min(nr, i+w-1)}
  of the column, and the element's value is the largest \eqn{w} from 2 to
  \code{max_half_width} whose window's energy is at most \eqn{T}, or 1
  when there is none. Energies never decrease as windows grow, so that is
  also the last half-width passed on the way up, the half-width that the
  first step of \code{\link{vdpg}} finds for a one-column matrix (before
  the peaks are trimmed and the windows widened: \code{\link{vdpg_windows}}
  gives the windows that \code{vdpg} averages over). Where the whole
  column is acceptable, the value is \code{max_half_width} itself.

  The default, \code{tolerance = NULL}, is
  \code{\link{adaptive_tolerance}(n, max_half_width)} with
  \eqn{n = n_c (n_r - 1) + 1}{n = nc * (nr - 1) + 1}: the length of a
  series with as many differences as the matrix, since the threshold is
  shared. An explicit \code{tolerance} is the fraction of the whole energy
  that a window may hold. As for \code{\link{vdpg}}, a tolerance of
  \code{Inf} times an energy of 0 (a matrix of constant columns, or of one
  row), and 0 times an infinite energy, give a \code{NaN} threshold: no
  window is acceptable, every element is 1, and a warning says so.
  Energies are sums of squares in double precision: differences beyond
  about \code{1e154} overflow and below about \code{1e-162} underflow.
  When the energy of finite values overflows to \code{Inf}, or values
  that are not constant have every squared difference underflow to 0,
  every window passes a tolerance below 1 and every element gets
  \code{max_half_width}; a warning says so and suggests rescaling
  \code{x} (by a power of 2, which changes no rounding).

  An array of more than two dimensions is mapped column by column in every
  slice, with one threshold over all of them. A missing value anywhere in a
  matrix of two or more rows (or two neighbouring infinities of the same
  sign in a column) leaves \eqn{E} undefined: every element is then 1, and
  a warning says so. An infinite value makes \eqn{E} and the threshold
  infinite: every window is acceptable, and a warning says so too. Only the
  order of the rows counts, not their times.

  The compiled routine behind \code{vdp2w} is called through
  \code{.Call}; see the Interface section of \code{\link{vdpg}}.
}
\value{
  An integer vector, matrix or array with the shape of \code{x}: its names,
  dimensions, dimnames and time base. The class is kept for time series
  and for \pkg{zoo} and \pkg{xts} objects; any other class is dropped.
}
\seealso{\code{\link{vdpg}}, \code{\link{vdpg_windows}}}
\examples{
x <- cbind(c(1, 2, 3, 10, 3, 2), c(0, 0, 0, 0, 0, 1))
vdp2w(x, tolerance = 0.1, max_half_width = 4)

widths <- vdp2w(volcano, max_half_width = 20)
image(widths, main = "widest acceptable half-width, by column")
}

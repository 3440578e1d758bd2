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
vdp2w(x, tolerance = 0.1, max_half_width = 10)
}
\arguments{
  \item{x}{a numeric (double, integer or logical) matrix or array; a vector
    or univariate time series is taken as a single column.}
  \item{tolerance}{a single number: the fraction of the matrix's difference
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
  first step of \code{\link{vdpg}} finds for a one-column matrix. Where the
  whole column is acceptable, the value is \code{max_half_width} itself.

  An array of more than two dimensions is mapped column by column in every
  slice, with one threshold over all of them. A missing value anywhere in a
  matrix of two or more rows (or two neighbouring infinities of the same
  sign in a column) leaves \eqn{E} undefined: every element is then 1, and
  a warning says so.
}
\value{
  An integer vector, matrix or array with the shape and attributes of
  \code{x} (names, dimensions and dimnames, time-series attributes).
}
\seealso{\code{\link{vdpg}}}
\examples{
x <- cbind(c(1, 2, 3, 10, 3, 2), c(0, 0, 0, 0, 0, 1))
vdp2w(x, tolerance = 0.1, max_half_width = 4)

widths <- vdp2w(volcano, tolerance = 0.001, max_half_width = 20)
image(widths, main = "widest acceptable half-width in each column of volcano")
}

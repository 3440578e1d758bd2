\name{vdpg_windows}
\alias{vdpg_windows}
\title{The Windows that vdpg Averages Over}
\description{
  For every value of a series, the first and last positions of the window
  whose mean \code{\link{vdpg}} returns for it: after the half-widths are
  chosen, the peaks trimmed and the windows widened.
}
\usage{
vdpg_windows(x, tolerance = NULL, max_half_width = 10, na.rm = TRUE)
}
\arguments{
  \item{x, tolerance, max_half_width, na.rm}{as for \code{\link{vdpg}},
    with the same defaults and checks; \code{"cv"} chooses the numbers as
    \code{vdpg} does, and the windows are those of the numbers chosen. A
    list, or a data frame as the list of its columns, gives the list of
    its members' windows, each member chosen for on its own with
    \code{"cv"}.}
}
\details{
  For a series of \eqn{n} values, row \eqn{i} holds the positions
  \code{first} and \code{last} of the window that \code{vdpg} averaged
  value \eqn{i} over: the mean of \code{x[first:last]}, summed from zero in
  increasing position, is exactly \code{vdpg(x, tolerance,
  max_half_width)[i]}. \code{mean(x[first:last])} is not that sum: it
  accumulates in extended precision and corrects in a second pass, and
  agrees with \code{vdpg} to rounding only (exactly in about a third of
  the windows). A window is never narrower than the value's own
  half-width allows, and reaches further on a side where the half-widths
  keep growing away from it.

  With \code{na.rm = TRUE} the positions still refer to \code{x}: the
  window holds the values present in \code{x[first:last]}, and the rows of
  missing values are \code{NA}. With \code{na.rm = FALSE} a missing value
  leaves every window of its series the value alone, with a warning, as in
  \code{vdpg}.

  The windows come from the half-width map (\code{\link{vdp2w}} of the
  series as one column, with the series' own threshold) followed by the
  peak trimming and the widening described for \code{vdpg}. Like the
  smoother's, they depend on the whole series: appending data or one
  large outlier changes them everywhere, and the ends of a series get wide
  windows.
}
\value{
  For a vector or univariate time series, an integer matrix with one row
  per value and the columns \code{first} and \code{last}, rows named after
  \code{names(x)}. For a matrix (or array), an integer array of dimensions
  \code{c(nrow(x), 2, ncol(x))} (with every column of every slice of an
  array as a column) and dimnames \code{list(rownames(x), c("first",
  "last"), colnames(x))}. With \code{"cv"}, the attributes
  \code{"tolerance"} and \code{"max_half_width"} hold the numbers chosen,
  one per column, as for \code{vdpg}.
  An empty array that counts more columns than
  \code{.Machine$integer.max} gives an empty array that keeps the extents
  of its columns, \code{c(nrow(x), 2, dim(x)[-1])}.
}
\seealso{\code{\link{vdpg}}, \code{\link{vdp2w}}}
\examples{
x <- c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1)
windows <- vdpg_windows(x, tolerance = 0.1, max_half_width = 4)
windows
smoothed <- vdpg(x, tolerance = 0.1, max_half_width = 4)
# The plain sum in increasing order, divided by the count, is exact;
# mean() agrees to rounding only.
plain_mean <- function(w) {
  total <- 0
  for (v in x[w[1]:w[2]]) total <- total + v
  total / (w[2] - w[1] + 1)
}
identical(smoothed, apply(windows, 1, plain_mean))
all.equal(smoothed, apply(windows, 1, function(w) mean(x[w[1]:w[2]])))

# The widths of the windows used along the Nile's flow.
windows <- vdpg_windows(Nile)
plot(time(Nile), windows[, "last"] - windows[, "first"] + 1, type = "h",
     xlab = "year", ylab = "values averaged")
}

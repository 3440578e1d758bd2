\name{vdar-package}
\alias{vdar-package}
\alias{vdar}
\docType{package}
\title{Adaptive-Width Smoothing of Numeric Series}
\description{
  \code{\link{vdpg}} smooths a series with moving-average windows whose
  width follows the local roughness of the data; \code{\link{vdp2w}} maps,
  for every element of a matrix, the widest acceptable window in its
  column. Both accept a window when the sum of squared differences of
  neighbouring values inside it stays below a fraction of that of the
  whole input. All sums are accumulated in a fixed order in double
  precision, so results are identical on every platform.
}
\seealso{\code{\link{vdpg}}, \code{\link{vdp2w}}}

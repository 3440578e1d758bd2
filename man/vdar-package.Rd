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
  whole input.
}
\section{When to use vdar}{
  \code{\link{filter}} and rolling means average over one fixed window and
  smear every jump over its width; \code{\link{runmed}} keeps jumps but
  returns steps made of input values; \code{\link{supsmu}} and
  \code{\link{lowess}} fit local lines and are at their best on smooth
  trends. \code{vdpg} is a moving average whose window narrows where the
  data are rough: pick it for series with quiet stretches and sharp
  features, and wherever results must be reproducible exactly.

  Every energy and every window mean is a sum accumulated in increasing
  index order in double precision, each term rounded before it is added.
  The package is built without fused multiply-adds and refuses to build
  with \option{-ffast-math}, so the same input gives the same bits on every
  platform and compiler.
}
\section{Many series}{
  The functions keep no state and start no threads, so series can be
  smoothed in parallel with the \pkg{parallel} package, as in the example
  (forked workers are not available on Windows, where
  \code{\link[parallel]{parLapply}} does the same).
}
\seealso{\code{\link{vdpg}}, \code{\link{vdp2w}}, \code{vignette("vdar")}}
\examples{
library(parallel)
series <- lapply(1:4, function(i) cumsum(rnorm(1000)))
workers <- if (.Platform$OS.type == "unix") 2L else 1L
smoothed <- mclapply(series, vdpg, mc.cores = workers)
identical(smoothed, lapply(series, vdpg))
}

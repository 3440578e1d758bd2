\name{vdar-package}
\alias{vdar-package}
\alias{vdar}
\docType{package}
\title{Adaptive-Width Smoothing of Numeric Series}
\description{
  \code{\link{vdpg}} smooths a series with moving-average windows whose
  width follows the local roughness of the data, and
  \code{\link{vdpg_windows}} returns the window it averaged every value
  over; \code{\link{vdp2w}} maps, for every element of a matrix, the widest
  acceptable window in its column. A window is acceptable when the sum of
  squared differences of neighbouring values inside it stays below a
  fraction of that of the whole input; by default that fraction is
  \code{\link{adaptive_tolerance}(n, max_half_width)}, which keeps the
  widest windows on evenly rough stretches and narrows them across jumps
  and on stretches much rougher than the rest, at every length.
  \code{tolerance = "cv"} and \code{max_half_width = "cv"} choose both
  numbers by cross-validation, and \code{\link{vdpg_fit}} keeps the
  choice in a fit object.
}
\section{What follows from the window rule}{
  \itemize{
    \item The threshold depends on the whole series: appending data, or one
      large outlier, changes the windows everywhere.
    \item The ends of a series get wide windows: a window cut by an end
      holds fewer differences and passes more easily.
    \item Peaks are trimmed but troughs are not, so \code{vdpg(-x)} is not
      \code{-vdpg(x)}.
    \item Only the order of the values counts, not their times.
    \item On an evenly rough series the default smooths as the moving
      average of \code{2 * max_half_width - 1} values; a change of level
      narrows the windows only when it is several times larger than the
      noise (about 5 noise standard deviations for the default
      \code{max_half_width = 10}). The Nile's drop around 1898, about two,
      does not.
  }
}
\section{When to use vdar}{
  Measured on simulated series of kinds that nothing in the package was
  tuned on, against peers that choose their settings from the data, other
  smoothers are more accurate on most kinds of signal:
  translation-invariant Haar wavelets (\pkg{wavethresh}) and the fused
  lasso (\pkg{flsa}, \pkg{genlasso}) on levels that jump, the fused
  lasso on spikes and narrow peaks and in heavy-tailed noise,
  translation-invariant Daubechies wavelets on curves of changing
  frequency, \code{lokerns} (\pkg{lokern}), \code{\link{loess}} and
  \code{\link{smooth.spline}} on smooth curves. \code{\link{runmed}}
  ignores single outliers; a fixed moving average (\code{\link{filter}})
  has a known frequency response; \code{\link{supsmu}},
  \code{\link{lowess}} and \code{\link{smooth.spline}} use the times of
  unevenly spaced data, where \code{vdpg} uses only their order.

  Pick \code{vdpg} for speed on long and many series (a default call is
  faster than each of those peers), for strongly correlated noise in
  series of a few thousand values (where \code{vdpg(x, "cv", "cv")} was
  the most accurate; with fewer values or many more, a peer came ahead),
  wherever every value must be the plain mean of a
  stated window (\code{\link{vdpg_windows}}), and wherever results must
  be reproducible exactly. \code{vignette("vdar")} is a short guide, with
  a table of when to use which; \code{vignette("measurements", package =
  "vdar")} has the measurements on both halves of the panel, with the
  peers' times, and on real series.

  Every energy and every window mean is a sum accumulated in increasing
  index order in double precision, each term rounded before it is added.
  The package is built without fused multiply-adds and refuses to build
  with \option{-ffast-math}, so the same input gives the same bits on every
  platform and compiler, except which \code{NaN} a missing result is
  (\code{NA} or \code{NaN}, and its payload, follow the processor, as in
  base R; \code{is.na()} of the results does not).
}
\section{Many series}{
  A list of series is smoothed in one call, \code{vdpg(series)}, with its
  names. The functions keep no state and start no threads, so many series
  can be spread over workers with \pkg{parallel}, \pkg{future.apply} or
  \pkg{furrr}: \code{\link{vdar-parallel}} gives recipes that keep the
  names and give the same bits as \code{lapply()}, says when workers pay
  (with \code{tolerance = "cv"}; not with the default, which smooths a
  value faster than a worker is sent it), and why a series must fit in
  memory.
}
\seealso{\code{\link{vdpg}}, \code{\link{vdpg_windows}}, \code{\link{vdp2w}}, \code{\link{adaptive_tolerance}}, \code{\link{vdpg_cv}}, \code{\link{vdpg_fit}}, \code{\link{vdar-parallel}}, \code{vignette("vdar")}, \code{vignette("measurements", package = "vdar")}}
\examples{
library(parallel)
series <- lapply(1:4, function(i) cumsum(rnorm(1000)))
workers <- if (.Platform$OS.type == "unix") 2L else 1L
smoothed <- mclapply(series, vdpg, mc.cores = workers)
identical(smoothed, lapply(series, vdpg))
}

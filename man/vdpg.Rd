\name{vdpg}
\alias{vdpg}
\title{Smooth a Series with Windows that Adapt to its Roughness}
\description{
  Replaces every value of a numeric series by the mean of the series over a
  window around it. Each window is as wide as the local roughness allows:
  smooth stretches get wide windows, rough stretches and jumps narrow ones.
  Results are identical, bit for bit, on every platform, except which
  \code{NaN} a missing result is (see Details). \code{vignette("vdar")}
  is a short guide; \code{vignette("measurements", package = "vdar")}
  measures the smoother against others.
}
\usage{
vdpg(x, tolerance = NULL, max_half_width = 10, na.rm = TRUE)
}
\arguments{
  \item{x}{a numeric (double, integer or logical) vector, matrix, array or
    time series (\code{ts}, \code{mts}, \pkg{zoo}, \pkg{xts}), or a list
    of such series. Each column of a matrix (of every slice of an array) is
    smoothed as a series of its own. The values of an object of any other
    class are read through its \code{as.double()} method.}
  \item{tolerance}{\code{NULL}, for the default described below, a
    single non-negative number: the fraction of the series' difference
    energy that one window may hold (see Details), or \code{"cv"} to
    choose it by cross-validation (see Choosing from the data).}
  \item{max_half_width}{a single whole number from 1 to
    \code{.Machine$integer.max}: the largest half-width considered. A
    window of half-width \eqn{w} holds up to \eqn{2w - 1} values; 1 leaves
    the series unchanged. Or \code{"cv"} to choose it by
    cross-validation.}
  \item{na.rm}{\code{TRUE} (the default) to smooth the values present
    and return \code{NA} at the missing positions; \code{FALSE} to apply
    the window rule to the series as it is, in which a missing value lets
    no window pass (see Missing and infinite values).}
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
  \code{\link{vdpg_windows}} returns these windows.

  Every energy and every window sum is accumulated in increasing index
  order from zero in double precision, each square rounded before it is
  added, without fused multiply-adds: the result does not depend on the
  platform or the compiler. The methods used avoid repeating additions
  without changing any of them. One thing follows the processor, as in
  base R: a window holding \code{NA}, \code{NaN} or infinities of both
  signs averages to \code{NA} or to \code{NaN}, and which of the two,
  with which sign and payload bits, may differ between platforms (on x86,
  \code{Inf - Inf} has the sign bit set; on arm64 it has not).
  \code{is.na()} of every result, all other bits (signs of zeros
  included) and every window are the same everywhere: no comparison with
  a \code{NaN} holds, whichever \code{NaN} it is.

  Each mean is computed as its definition says, the window's values added
  in order and divided once, so a series of \eqn{n} values whose windows
  hold \eqn{L} values on average costs \eqn{n L} additions: about 30 a
  nanosecond on an x86 server with AVX-512 (57 ms for a million values at
  \code{max_half_width = 1000}, whose windows hold about 1900 values; 1.1
  s at 65536), about 21 with AVX2 alone and 9 without either
  (\code{bench/benchmark.R} and \code{bench/paths.R} measure it). Finding
  wide windows costs far less: the search for the half-widths stays under
  10 nanoseconds a value up to half-widths of about 130 000 at ten million
  values.
}
\section{The tolerance}{
  Where a series is evenly rough, a window of half-width \eqn{w} holds
  about \eqn{2(w - 1)/(n - 1)} of its energy, so a fixed tolerance would
  let every window pass on long series and none on short ones. The
  default, \code{tolerance = NULL}, is therefore
  \code{\link{adaptive_tolerance}(n, max_half_width)} for each series,
  where \eqn{n} is the number of values smoothed: the length of each
  column, or with \code{na.rm = TRUE} its number of values present. An
  explicit \code{tolerance} is the fraction of the whole energy that a
  window may hold, whatever the length.

  With a finite tolerance of 1 or more and a finite energy, every window is
  acceptable and the result is the centred moving average of \eqn{2M - 1}
  values, shortened at the ends. A tolerance of 0 accepts only windows of
  zero energy (constant stretches). A tolerance of \code{Inf} accepts every
  window when \eqn{E > 0}; when \eqn{E = 0} (a constant series)
  \eqn{T = \infty \times 0}{T = Inf * 0} is \code{NaN} and accepts none.
  Likewise a tolerance of 0 times an infinite energy is \code{NaN}. Where
  the threshold is undefined, no window is acceptable, the series is
  returned as it is (with \code{-0} as \code{0}) and a warning says so.
  Half-widths above \eqn{n + 2} reach past both ends and smooth exactly as
  \eqn{n + 2} does.

  Energies are sums of squares in double precision: differences of more
  than about \code{1e154} overflow to \code{Inf}, and differences below
  about \code{1e-162} underflow to zero. Either way the threshold no
  longer means what the tolerance asks for: an energy of finite values
  that overflows to \code{Inf}, or one of values that are not constant
  but whose squared differences all underflow to 0, lets every window
  pass a tolerance below 1, and the result is the moving average. Window
  sums of values near the largest double can overflow too, which makes
  those means infinite. Each of these gives a warning. Rescale \code{x}
  first when its differences come near either limit; multiplying by a
  power of 2 changes no rounding (as long as nothing overflows or becomes
  subnormal), so it changes no window.
}
\section{Choosing from the data}{
  With \code{tolerance = "cv"} or \code{max_half_width = "cv"} (or both)
  the numbers are chosen for every column by cross-validation, and the
  result is exactly, bit for bit, that of \code{vdpg} called with the
  chosen numbers on that column; they come back as the attributes
  \code{"tolerance"} and \code{"max_half_width"}. \code{\link{vdpg_cv}}
  describes how the choice is made and what it costs;
  \code{\link{vdpg_fit}} keeps it in a fit object.
}
\section{Missing and infinite values}{
  By default (\code{na.rm = TRUE}) the values present are smoothed as one
  series, as if they were contiguous, and the result is \code{NA} at the
  missing positions (\code{NA} or \code{NaN}), without a warning: each
  column of a matrix, each member of a list and each group of a grouped
  call on its own, as \code{loess()} and \code{supsmu()} leave missing
  values out. A series of missing values only is returned as it is.
  (Until vdar 0.2.0 the default was \code{na.rm = FALSE}.)

  With \code{na.rm = FALSE} the window rule meets the missing value
  itself: it leaves \eqn{E} undefined in a series of two or more values,
  no window is acceptable, and the series is returned unsmoothed, with a
  warning that names the series (the column of a matrix, the member of a
  list, the group of a grouped \pkg{data.table} call). This is what the
  compiled routine does with a \code{NaN} in its input.

  Two neighbouring infinities of the same sign also leave \eqn{E}
  undefined (their difference is \code{Inf - Inf}), with the same warning.
  A lone infinite value makes \eqn{E} infinite: every window holding it
  averages to \code{Inf}, \code{-Inf} or \code{NaN}, and a warning says
  that \code{x} has infinite values.
}
\section{What follows from the window rule}{
  \itemize{
    \item The threshold depends on the whole series: appending data, or
      one large outlier anywhere, changes the windows everywhere.
    \item The ends of a series get wide windows: a window clipped by an end
      holds fewer differences, so less energy.
    \item Peaks are trimmed but troughs are not, so \code{vdpg(-x)} is not
      \code{-vdpg(x)}.
    \item Only the order of the values counts, not their times: the times
      of a time series, and uneven spacing, play no part.
  }
}
\section{Many series}{
  A list of series (as \code{data.table::frollmean()} takes) returns the
  list of their results, with the list's names; each element is smoothed
  as \code{vdpg()} smooths it alone, and conditions name the element
  (\code{'x[[3]]'}). Each column of a matrix is copied into a vector of
  its own before it is smoothed, so series that are already apart are best
  given as a list. Grouped use costs what a list does:
  \code{DT[, s := vdpg(v), by = g]} in \pkg{data.table}, or
  \code{mutate(group_by(df, g), s = vdpg(v))} in \pkg{dplyr}.
  \code{\link{vdar-package}} says how to spread many series over
  processes.
}
\section{Interface}{
  The R functions \code{vdpg}, \code{\link{vdp2w}} and
  \code{\link{vdpg_windows}} are the interface: they check their
  arguments. The compiled routines that they call through \code{.Call}
  are not registered and take exactly three arguments (a double vector or
  matrix, a double tolerance and an integer half-width); a \code{.Call}
  with another number of arguments cannot be detected and is an error of
  the caller. Long calls can be interrupted (Ctrl-C, Esc).
}
\value{
  For a list, the list of the results of its elements. Otherwise a double
  vector, matrix or array like \code{x}, with its names,
  dimensions, dimnames and time base. The class is kept for time series
  (\code{ts}, \code{mts}) and for \pkg{zoo} and \pkg{xts} objects, which
  hold plain numbers (with their index: the values are smoothed in the
  order they are stored, as the payload alone would be); any other class is dropped, since the means are not
  what its values stood for. To smooth the elements of a matrix as one
  series in column-major order, pass \code{as.vector(x)}. With
  \code{"cv"}, the result also has the attributes \code{"tolerance"} (a
  double) and \code{"max_half_width"} (an integer), each with one element
  per column, holding the numbers used.
}
\seealso{
  \code{\link{vdpg_windows}} for the windows used;
  \code{\link{vdpg_fit}} for a fit object with the cross-validation scores;
  \code{\link{vdp2w}} for the map of acceptable half-widths;
  \code{\link{adaptive_tolerance}} for the default tolerance;
  \code{\link{vdpg_cv}} for the choice from the data;
  \code{\link{vdar-package}} for when to use another smoother and how
  to spread many series over processes.
}
\examples{
x <- c(1, 2, 3, 10, 3, 2, 1, 0, 0, 1)
vdpg(x, tolerance = 0.1, max_half_width = 4)

# Peaks are trimmed, troughs are not: the peak at position 4 keeps a
# narrower window than the trough it becomes in -y.
y <- c(4, 3, 2, 3, 0, 0, 4, 3, 0)
rbind(smoothed = vdpg(y, 0.3, 4), mirrored = -vdpg(-y, 0.3, 4))

# The numbers chosen by cross-validation.
set.seed(1)
noisy <- sin(seq(0, 6, length.out = 500)) + rnorm(500, sd = 0.3)
attributes(vdpg(noisy, tolerance = "cv", max_half_width = "cv"))

smooth_nile <- vdpg(Nile)
plot(Nile, col = "grey")
lines(smooth_nile, lwd = 2)

# Missing values: leave the series as it is, or smooth the values present.
ozone <- airquality$Ozone
head(suppressWarnings(vdpg(ozone)))
head(vdpg(ozone, na.rm = TRUE))

# A list of series gives a list.
str(vdpg(list(a = c(1, 5, 2, 8, 3), b = cumsum(1:20)), 0.3, 3))

# Every column of a multivariate series is smoothed on its own.
stocks <- vdpg(EuStockMarkets, max_half_width = 20)
head(stocks)
}

# The default tolerance for a series of n values smoothed with half-widths
# up to M.
#
# A window of half-width M holds m = 2(M - 1) of the series' n - 1
# differences, so on an evenly rough series its expected energy is
# m / (n - 1) of the whole. The energy of one window fluctuates about that:
# on white noise of variance s^2 each squared difference has mean 2 s^2 and
# variance 8 s^4, neighbouring ones covary by 2 s^4, so a window's energy
# has a relative standard deviation of about sqrt(3 / m). The default lets
# the widest window pass while its mean squared difference is at most
#
#   room = 1 + 1.63 * sqrt(3 / (2 (M - 1))) = 1 + 2 / sqrt(M - 1)
#
# times that of the rest of the series (5/3 for the default M = 10): 1.63
# standard deviations above the mean, which lets about 94% of the widest
# windows pass on Gaussian white noise for every M from 3 to 50 once the
# series is long (fewer where the widest window is a large part of a short
# series: 92% for M = 10 and 82% for M = 50 at n = 200). The rest of the
# series, not the whole, is the yardstick so that a window's own energy
# does not raise its threshold; measured against the whole, a window would
# pass more easily in a short series than in a long one, and the share of
# widest windows would fall as n grows (95% at n = 200, 93.5% at 1e5 for
# M = 10). With E = S + R (S the window's energy, R the rest's), the test
# S <= t E is S <= t / (1 - t) R, and t / (1 - t) = room m / (n - 1 - m)
# gives t = room m / (n - 1 + (room - 1) m), which reaches 1 where the
# widest window holds every difference.
#
# A window then fails on a stretch much rougher than the series' average,
# or across a jump larger than about 2 sqrt(2) (M - 1)^(1/4) noise standard
# deviations (4.9 for M = 10), whose square alone fills the room left above
# the noise. A larger z keeps more of the widest windows on noise but lets
# windows straddle larger jumps: from z = 1.2 to 2.5 the noise left on
# quiet stretches falls by a few percent while the error at a jump doubles.
adaptive_tolerance <- function(n, max_half_width = 10) {
  call <- sys.call()
  # A classed count is read through its own as.double(): bit64's
  # integer64 would otherwise do the arithmetic below in integers.
  if (is.numeric(n) && is.object(n)) n <- as.double(n)
  if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 0 || n == Inf) {
    stop_in(call, "'n' must be a single finite non-negative number")
  }
  default_tolerance(as.double(n), check_max_half_width(max_half_width, call))
}

# The formula above for a count n and a whole max_half_width M, both
# already checked.
default_tolerance <- function(n, M) {
  # Series of one length come in runs (a list of them, the groups of a
  # table, one series smoothed again and again): the last tolerance is
  # kept with its arguments.
  last <- last_default_tolerance
  if (n == last$n && M == last$M) return(last$tolerance)
  if (n < 2 || M < 2) return(1)
  widest <- 2 * (M - 1)
  room <- 1 + 2 / sqrt(M - 1)
  tolerance <- room * widest / (n - 1 + (room - 1) * widest)
  if (tolerance > 1) tolerance <- 1
  last$n <- n
  last$M <- M
  last$tolerance <- tolerance
  tolerance
}

last_default_tolerance <- new.env(parent = emptyenv())
last_default_tolerance$n <- -1
last_default_tolerance$M <- -1
last_default_tolerance$tolerance <- NA_real_

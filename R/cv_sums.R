# Sums for the quantities that decide the data-driven choice. R's sum(),
# mean(), cumsum(), var() and sd() accumulate in long double where the
# platform has one and in double where it has not, so a choice resting on
# them could differ between platforms. These use R's vector arithmetic
# alone, each element operation one IEEE double operation, in an order
# fixed by the length of the vector: the same bits everywhere.

# The sum of a double vector as a balanced tree over its positions: each
# level adds the second half of the level below to its first half,
# element by element (an odd one out at the end is carried up unchanged).
# Starts from +0 as the smoother's sums do, so an empty or all -0 vector
# sums to +0.
fixed_sum <- function(v) {
  n <- length(v)
  if (n == 0L) return(0)
  while (n > 1L) {
    half <- n %/% 2L
    if (n == 2L * half) {
      v <- v[1:half] + v[(half + 1L):n]
      n <- half
    } else {
      v <- c(v[1:half] + v[(half + 1L):(n - 1L)], v[n])
      n <- half + 1L
    }
  }
  v + 0
}

fixed_mean <- function(v) fixed_sum(v) / length(v)

# fixed_sum() of every column of a matrix, bit for bit: the same tree over
# the rows, each level's additions made for all columns at once (one
# vector operation a level instead of one a level and a column).
column_sums <- function(m) {
  n <- nrow(m)
  if (n == 0L) return(numeric(ncol(m)))
  while (n > 1L) {
    half <- n %/% 2L
    top <- m[1:half, , drop = FALSE] + m[(half + 1L):(2L * half), , drop = FALSE]
    m <- if (n == 2L * half) top else rbind(top, m[n, , drop = FALSE])
    n <- nrow(m)
  }
  as.vector(m) + 0
}

# Prefix sums c(v[1], v[1] + v[2], ...) by doubling: after the step of
# reach k, element i holds the sum of the 2k elements ending at i (fewer at
# the start), formed from two sums of k each. The order of every addition
# is fixed by i and n alone; log2(n) vector additions. Each step adds to
# every element the one k before it, and -0 to the first k, which leaves
# them as they are: x + (-0) is x for every double x, a zero of either
# sign included (one vector addition a step, no subassignment).
fixed_cumsum <- function(v) {
  n <- length(v)
  reach <- 1L
  while (reach < n) {
    v <- v + c(rep.int(-0, reach), v[seq_len(n - reach)])
    reach <- 2L * reach
  }
  v
}

# The median by a partial sort: a value of v, or the midpoint of two,
# formed as a / 2 + b / 2 so that it cannot overflow.
fixed_median <- function(v) {
  n <- length(v)
  if (n == 0L) return(NA_real_)
  half <- (n + 1L) %/% 2L
  if (n %% 2L) return(sort.int(v, partial = half)[half])
  both <- sort.int(v, partial = c(half, half + 1L))[c(half, half + 1L)]
  both[1L] / 2 + both[2L] / 2
}

# The largest power of 2 not above a positive finite value v, found by
# comparisons of exact powers so that no rounding of log2() can move it.
power_of_two_below <- function(v) {
  e <- floor(log2(v))
  while (2^e > v) e <- e - 1
  while (2^(e + 1) <= v) e <- e + 1
  2^e
}

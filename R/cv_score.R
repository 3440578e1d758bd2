# The score of a candidate (tolerance t, max_half_width M): the mean over
# the scored values of an estimate of the error of predicting a new value
# there by the candidate's fit, from h-block cross-validation (h = 0 is
# leaving one out).
#
# For a window of L values whose sum is S, of which k lie in the block
# i - h, ..., i + h (their sum S_b), the value at i is predicted by
# (S - S_b) / (L - k), and its error is the squared difference: the
# noise of the value plus the fit's error, with the value's own noise and
# that of its correlated neighbours kept out of the fit.
#
# Where the window holds no value outside the block (L = k; with h = 0 a
# window of the value alone) nothing in it can validate the value. Its
# error is then estimated as the noise variance (of a new value) plus the
# squared difference between the candidate's fit there, S / L, and the
# nearest values beyond the block (the mean of one on each side), an
# estimate of the signal that shares no noise with the fit where the
# block holds the noise's correlation. A value kept alone thus costs its
# departure from its neighbours: an outlier kept alone costs as much as an
# outlier smoothed over, and candidates that keep different values alone
# score differently (no two candidates tie unless their fits agree).
# Counting nothing but the noise there would make keeping every large
# value alone free, and keep the outliers of heavy-tailed noise; the
# neighbours' error alone, the same for every candidate, would make the
# candidates that validate nothing tie.
#
# The score is the mean of the errors; the errors themselves are kept for
# the comparison of candidates (cv_rule.R). Every sum is formed in a fixed
# order: S and S_b from the prefix sums of the frame (fixed_cumsum()), each a
# difference of two of them (no pass per offset of the block: its cost
# does not grow with h), and the mean by fixed_sum().

# The windows of a candidate at the cut's scored positions, as first and
# last positions within the cut's values. The half-widths are the
# smoother's first step on each column of the cut (a stretch with its
# margins). Where the cut is `joined` (frame_cut()) the windows are then
# assembled as if the columns were one series, the cheaper assembly, with
# no column to keep windows in: that changes no window of a scored value,
# since its window, and the lowering of peaks and the widening along runs
# of half-widths that make it, read the half-widths and values within
# 2M + 1 of it, which then lie in its own column. Otherwise each column is
# assembled on its own.
cut_windows <- function(cut, tolerance, M) {
  M <- as.integer(min(M, cut$rows + 2))
  i <- cut$scored
  rows <- cut$rows
  if (tolerance >= 1) {
    start <- (i - 1L) %/% rows * rows
    return(list(first = pmax(i - (M - 1L), start + 1L),
                last = pmin(i + (M - 1L), start + rows)))
  }
  matrix_values <- cut$values
  dim(matrix_values) <- c(rows, cut$columns)
  h <- .Call(vdp2w_routine, matrix_values, frame_tolerance(cut, tolerance), M)
  attributes(h) <- NULL
  total <- length(h)
  if (cut$joined) {
    w <- stacked_windows(cut$values, h, total, M)
    return(list(first = w[i], last = w[total + i]))
  }
  w <- stacked_windows(cut$values, h, rows, M)
  # (Positions within the columns, each column 2 rows of windows.)
  column <- (i - 1L) %/% rows
  at <- i + column * rows
  list(first = w[at] + column * rows, last = w[at + rows] + column * rows)
}

# The errors of one candidate at the cut's scored positions, given its
# windows there, with the number of values averaged and whether each value
# was validated.
cv_errors <- function(cut, windows, block, noise_sd) {
  i <- cut$scored
  y <- cut$values
  first <- windows$first
  last <- windows$last
  size <- last - first + 1L
  total <- cut$prefix[last + 1L] - cut$prefix[first]
  # The block's part of the window, [i - h, i + h] within [first, last]
  # (never empty: i lies in its own window).
  low <- pmax(i - block, first)
  high <- pmin(i + block, last)
  left_out <- cut$prefix[high + 1L] - cut$prefix[low]
  count <- high - low + 1L
  validated <- size > count
  prediction <- (total - left_out) / (size - count)
  alone <- which(!validated)
  errors <- huber_loss(y[i] - prediction, cv_huber * noise_sd)
  if (length(alone)) {
    away <- total[alone] / size[alone] - beyond_block(cut, i[alone], block)
    errors[alone] <- noise_sd * noise_sd + away * away
  }
  list(errors = errors, size = size, validated = validated)
}

# The mean of the nearest values beyond the block on each side of
# positions `at` (one side alone at an end of the series).
beyond_block <- function(cut, at, block) {
  y <- cut$values
  column <- (at - 1L) %/% cut$rows
  start <- column * cut$rows + 1L
  end <- start + cut$rows - 1L
  before <- at - block - 1L
  after <- at + block + 1L
  has_before <- before >= start
  has_after <- after <= end
  b <- y[pmax(before, start)]
  a <- y[pmin(after, end)]
  both <- (b + a) / 2
  out <- ifelse(has_before & has_after, both, ifelse(has_before, b, a))
  # A series too short to reach beyond the block on either side: the
  # value's own, which no candidate can improve on.
  out[!has_before & !has_after] <- y[at[!has_before & !has_after]]
  out
}

# The squared error up to c, and linear beyond (Huber's loss): the error
# of a value held out is its own noise plus the fit's error, and a value
# far out in a heavy tail says little about the fit beyond that it is far.
huber_loss <- function(e, c) {
  loss <- e * e
  far <- which(abs(e) > c)
  loss[far] <- 2 * c * abs(e[far]) - c * c
  loss
}

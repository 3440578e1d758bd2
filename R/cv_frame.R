# The values on which the candidates are scored: the series centred on
# its median and divided by a power of 2 near its largest departure from
# it, so that every candidate's windows and errors are the same bits for
# a * x + b at every power of 2 a (and every b that the values' doubles
# hold exactly), and no square over- or underflows at any scale.
#
# A series of at most cv_scored_values values is scored whole. A longer
# one is scored on cv_stretches stretches of equal length, evenly spread,
# cv_scored_values values in all: the windows of a value depend only on
# the values within 2M + 1 of it and on the threshold, so each stretch is
# cut with a margin of 2M + 2 values on each side (fewer at the series'
# ends, which are then the stretch's own) and its windows are found with
# the threshold of the whole series (see frame_tolerance()). As n grows
# past cv_scored_values the share of values scored falls continuously
# from 1: nothing switches at a length, and the scoring costs no more at
# 1e7 values than at 1e5.

cv_frame <- function(x, low = min(x), high = max(x)) {
  n <- length(x)
  whole <- n <= cv_scored_values
  starts <- if (whole) 1 else {
    length_each <- cv_scored_values %/% cv_stretches
    floor((seq_len(cv_stretches) - 1) * ((n - length_each) /
                                           (cv_stretches - 1))) + 1
  }
  stretch_length <- if (whole) n else cv_scored_values %/% cv_stretches
  scored_index <- as.vector(outer(seq_len(stretch_length) - 1, starts, "+"))
  centre <- fixed_median(x[scored_index])
  # (low and high are min(x) and max(x), which make no copy of a long
  # series; the safe range checked by the caller keeps their difference
  # from the centre finite.)
  largest <- max(high - centre, centre - low)
  scale <- if (largest > 0) power_of_two_below(largest) else 1
  # The cuts made so far, by M (frame_cut()), shared by every step that
  # scores the frame.
  frame <- list(n = n, whole = whole, starts = starts,
                stretch_length = stretch_length, centre = centre,
                scale = scale, x = x, cuts = new.env(parent = emptyenv()))
  # The difference energy of the whole scaled series, once for every step
  # that reads it.
  if (whole) {
    frame$values <- (x - centre) / scale
    d <- frame$values[-1L] - frame$values[-n]
    frame$energy <- fixed_sum(d * d)
  } else {
    frame$energy <- chunked_energy(x, centre, scale)
  }
  frame
}

# The series' values as the frame scores them at positions `at`.
frame_values <- function(frame, at) (frame$x[at] - frame$centre) / frame$scale

# The difference energy of the whole scaled series, in chunks of
# cv_scored_values differences (each summed by fixed_sum(), then the
# chunks' sums), so that no temporary is as long as the series. The full
# chunks are taken cv_chunks_at_once at a time, their differences the
# columns of a matrix summed by column_sums() (the same bits as one
# fixed_sum() a chunk); the last, shorter chunk on its own.
chunked_energy <- function(x, centre, scale) {
  n <- length(x)
  b <- cv_scored_values
  full <- (n - 1) %/% b
  sums <- numeric(0)
  for (first in seq_len(ceiling(full / cv_chunks_at_once))) {
    chunks <- min(cv_chunks_at_once, full - (first - 1) * cv_chunks_at_once)
    start <- (first - 1) * cv_chunks_at_once * b + 1
    v <- (x[start:(start + chunks * b)] - centre) / scale
    d <- v[-1L] - v[-length(v)]
    dim(d) <- c(b, chunks)
    sums <- c(sums, column_sums(d * d))
  }
  if (full * b < n - 1) {
    v <- (x[(full * b + 1):n] - centre) / scale
    d <- v[-1L] - v[-length(v)]
    sums <- c(sums, fixed_sum(d * d))
  }
  fixed_sum(sums)
}

# The piece of the frame on which candidates of half-width M are scored:
# the values (as a matrix, one column a stretch with its margins), the
# positions of the scored values within it and the threshold's factor.
# Made once for each M and kept in the frame's cuts for every candidate,
# pilot and scale of that width.
frame_cut <- function(frame, M) {
  # (A series scored whole is the one cut of every M.)
  key <- if (frame$whole) "whole" else as.character(M)
  cut <- frame$cuts[[key]]
  if (is.null(cut)) {
    cut <- make_frame_cut(frame, M)
    assign(key, cut, envir = frame$cuts)
  }
  cut
}

make_frame_cut <- function(frame, M) {
  if (frame$whole) {
    n <- frame$n
    return(list(values = frame$values, rows = as.integer(n), columns = 1L,
                scored = seq_len(n), prefix = c(0, fixed_cumsum(frame$values)),
                ratio = 1, joined = TRUE))
  }
  n <- frame$n
  margin <- 2 * M + 2
  b <- frame$stretch_length
  rows <- min(n, b + 2 * margin)
  first <- pmin(pmax(frame$starts - margin, 1), n - rows + 1)
  at <- as.vector(outer(seq_len(rows) - 1, first, "+"))
  values <- frame_values(frame, at)
  columns <- length(first)
  offset <- rep((seq_len(columns) - 1) * rows, each = b)
  scored <- offset + as.vector(outer(seq_len(b), frame$starts - first, "+"))
  d <- values[-1L] - values[-length(values)]
  d[seq_len(columns - 1L) * rows] <- 0
  energy <- fixed_sum(d * d)
  # Whether every stretch's scored values lie at least 2M + 2 values from
  # the ends of its column that meet another column (the first column's
  # start and the last's end are the series' own), so that the columns can
  # be assembled into windows as one series (cut_windows()). They do unless
  # the margins reach past an end of the series beside a stretch other than
  # the first or the last, or a column is the whole series.
  before <- frame$starts - first
  after <- rows - before - b
  list(values = values, rows = as.integer(rows), columns = columns,
       scored = as.integer(scored),
       prefix = c(0, fixed_cumsum(values)),
       ratio = if (energy > 0) frame$energy / energy else 1,
       joined = all(before[-1L] >= margin) && all(after[-columns] >= margin))
}

# The tolerance that gives a cut the whole series' threshold t * E: its
# own energy times t * E / E_cut, equal to t * E up to a rounding.
frame_tolerance <- function(cut, tolerance) {
  if (tolerance >= 1) return(tolerance)
  tolerance * cut$ratio
}

vdpg_windows <- function(x, tolerance = NULL, max_half_width = 10,
                         na.rm = FALSE) {
  call <- sys.call()
  if (is.character(tolerance) || is.character(max_half_width)) {
    return(cv_smooth(call, x, tolerance, max_half_width, na.rm, windows = TRUE))
  }
  arguments <- checked_arguments(call, x, tolerance, max_half_width, na.rm)
  values <- arguments$values
  nr <- arguments$nr
  nc <- arguments$nc
  max_half_width <- arguments$max_half_width
  d <- attr(x, "dim", exact = TRUE)
  # An empty array may count more columns than an extent can hold: its
  # result keeps the extents of the columns instead.
  extents <- if (nc <= .Machine$integer.max) nc else d[-1L]

  windows <- if (nr * nc == 0) {
    array(integer(0), c(nr, 2, extents))
  } else {
    payload_windows(values, nr, nc, arguments$tolerance, max_half_width,
                    arguments$na.rm, call)
  }

  if (length(d) < 2L) {
    dim(windows) <- c(nr, 2)
    names <- attr(x, "names", exact = TRUE)
    if (is.null(names) && length(d) == 1L) names <- dimnames(x)[[1L]]
    if (!is.null(names) && length(names) != nr) {
      stop_in(call, "the names of 'x' do not fit its values")
    }
    dimnames(windows) <- list(names, c("first", "last"))
  } else {
    dimnames <- attr(x, "dimnames", exact = TRUE)
    columns <- if (length(d) == 2L) dimnames[[2L]]
    rows <- dimnames[[1L]]
    if (length(rows) %in% c(0, nr) && length(columns) %in% c(0, nc)) {
      dimnames(windows) <- list(rows, c("first", "last"), columns)
    } else {
      stop_in(call, "the dimnames of 'x' do not fit its dim")
    }
  }
  windows
}

# The windows of every column of an nr x nc payload, as an integer array
# c(nr, 2, nc) of positions within the column, with the warnings of vdpg().
payload_windows <- function(values, nr, nc, tolerance, max_half_width, na.rm,
                            call) {
  capped <- if (max_half_width > nr + 2) as.integer(nr + 2) else max_half_width
  tol <- series_tolerance(tolerance, nr, max_half_width)
  decided <- capped < 2 || nr < 2
  moderate <- !decided && payload_is_moderate(values, tol)
  problems <- character(0)
  # Columns with missing values under na.rm: the values present make a
  # series of their own; every other column is a series of nr values,
  # whose half-widths go into one vector for the steps that follow.
  gapped <- list()
  if (nc == 1) {
    if (na.rm && anyNA(values)) {
      gapped[["1"]] <- values_windows(values, tolerance, max_half_width, call)
      half_widths <- rep.int(1L, nr)
    } else {
      half_widths <- .Call(vdp2w_routine,
                           with_dim(values, c(as.integer(nr), 1L)), tol, capped)
      attributes(half_widths) <- NULL
      if (!decided) problems <- threshold_problems(values, nr, tol)
    }
  } else {
    columns <- vector("list", nc)
    if (nr * nc <= .Machine$integer.max) nr <- as.integer(nr)
    for (j in seq_len(nc)) {
      start <- (j - 1L) * nr
      column <- .subset(values, (start + 1L):(start + nr))
      if (na.rm && anyNA(column)) {
        gapped[[as.character(j)]] <- values_windows(column, tolerance,
                                                    max_half_width, call)
        columns[[j]] <- rep.int(1L, nr)
        next
      }
      columns[[j]] <- .Call(vdp2w_routine, with_dim(column, c(nr, 1L)),
                            tol, capped)
      if (!decided && !(moderate && column_is_moderate(column, tol))) {
        found <- threshold_problems(column, nr, tol)
        if (length(found)) problems <- union(problems, found)
      }
    }
    half_widths <- unlist(columns, use.names = FALSE)
    rm(columns)
  }
  warn_threshold(problems, call, "'x'",
                 if (nc > 1) "the series concerned get windows of one value"
                 else "every window is the value alone", result = "windows")

  windows <- stacked_windows(values, half_widths, nr, capped)
  for (j in names(gapped)) {
    start <- 2 * nr * (as.integer(j) - 1)
    windows[(start + 1):(start + 2 * nr)] <- gapped[[j]]
  }
  dim(windows) <- c(nr, 2, nc)
  windows
}

# The windows of one series with missing values under na.rm = TRUE, as an
# n x 2 matrix of positions in the series with its missing values (whose
# rows are NA), the windows holding the values present. The warnings are
# those of the values present.
values_windows <- function(values, tolerance, max_half_width, call) {
  present <- !is.na(values)
  kept <- .subset(values, present)
  n <- length(kept)
  capped <- if (max_half_width > n + 2) as.integer(n + 2) else max_half_width
  tol <- series_tolerance(tolerance, n, max_half_width)
  problems <- if (n >= 2 && capped >= 2) threshold_problems(kept, n, tol)
  warn_threshold(problems, call, "'x'", "every window is the value alone",
                 result = "windows")
  filled <- matrix(NA_integer_, length(values), 2)
  filled[present, ] <- which(present)[series_windows(kept, tol, capped)]
  filled
}

# The smoother's windows for a series x of n values without missing
# values, its tolerance and a max_half_width m of at most n + 2 (as vdpg()
# caps it): an n x 2 integer matrix of 1-based first and last positions.
series_windows <- function(x, tolerance, m) {
  n <- length(x)
  if (n == 0) return(matrix(integer(0), 0, 2))
  # Step 1: the map of a one-column matrix is the series' first step with
  # the same threshold (energies never decrease as windows grow, so the
  # largest passing half-width is the last one passed on the way up).
  h <- .Call(vdp2w_routine, with_dim(x, c(n, 1L)), tolerance, m)
  attributes(h) <- NULL
  windows <- stacked_windows(x, h, n, m)
  dim(windows) <- c(n, 2L)
  windows
}

# Stacked columns have their centres taken this many at a time, so that
# the steps below hold a few vectors of this length beside the result and
# the half-widths; up to four times as many are taken in one piece, which
# saves copying each piece into the result. One column is taken in one
# piece: beside its result, its steps hold only vectors as long as the
# changes of its half-widths.
window_chunk <- 2^18

# Steps 2 and 3 for columns of nr values stacked in one payload x, with
# their half-widths h from step 1 and the max_half_width m (at most
# nr + 2), `chunk` centres at a time (see window_chunk): the windows as
# positions within the columns, in the layout of an array c(nr, 2, number
# of columns), dim not set.
#
# In differences d[k] = h[k + 1] - h[k] (zero where k ends a column, so
# that nothing crosses into the next):
#  - an index c is a peak of the half-widths when d[c - 1] > 0 and
#    d[c] < 0; step 2 lowers it where c is also a peak of x. The smoother
#    tests the centres in order, each after the one before it may have
#    been lowered; but two neighbours cannot both be peaks of h, so every
#    test reads half-widths that no earlier test changed, and all of them
#    can be made at once on the half-widths before the step;
#  - the left run of i counts the steps, moving left from i, over which
#    the half-width grows strictly: the consecutive d[i - 1], d[i - 2], ...
#    below 0; the right run the consecutive d[i], d[i + 1], ... above 0.
#    A window reaches further than its half-width on a side only where a
#    run is at least h[i] long, and such runs start with a non-zero d, so
#    only the indices beside a d < 0 (or at a d > 0) are looked at again.
# A chunk of centres reads the half-widths m beyond it on each side: a run
# counts only up to the reach L <= m, and its last step there, m steps
# away, cannot change the window (a run of L - 1 steps and one of L both
# give half-width min(run + 1, L) = L), so the runs read the half-widths
# at most m - 1 steps away, and the peak test of the farthest of them
# reads one further.
stacked_windows <- function(x, h, nr, m, chunk = NULL) {
  total <- length(h)
  if (is.null(chunk)) {
    chunk <- if (nr == total || total <= 4 * window_chunk) {
      total
    } else {
      window_chunk
    }
  }
  nr <- as.integer(nr)
  windows <- if (total > chunk) integer(2 * total)
  # Whether first = row - h + 1 and last = row + h - 1 stay in the integer
  # range (h is at most m); otherwise they are formed in doubles.
  small <- nr + m < .Machine$integer.max
  # Positions as integers where they fit: R indexes with an integer
  # sequence several times faster than with a double one.
  position <- if (total <= .Machine$integer.max) as.integer else as.double
  for (a in position(seq(1, total, by = chunk))) {
    b <- position(min(total, a + chunk - 1))
    lo <- position(max(1, a - m))
    hi <- position(min(total, b + m))
    hs <- if (lo == 1 && hi == total) h else h[lo:hi]
    len <- length(hs)
    # The half-widths change at few places: every later step works on the
    # indices k where hs[k + 1] differs from hs[k], and on the steps
    # d[k] = hs[k + 1] - hs[k] there, never again on vectors of the
    # chunk's length. Those spanning a column's end (lo + k - 1 a multiple
    # of nr) count as no step, so that nothing crosses into the next.
    # (hs[len + 1] is NA, which no comparison counts: one shifted copy of
    # the half-widths is all this takes.)
    change <- which(hs[2:(len + 1)] != hs)
    if (nr != total) change <- change[(lo - 1 + change) %% nr != 0]
    step <- hs[change + 1L] - hs[change]
    # Peaks: a rise at c - 1 followed by a fall at c, consecutive changes.
    last_change <- length(change)
    rises <- if (last_change > 1) which(step[-last_change] > 0L)
    rises <- rises[which(step[rises + 1L] < 0L &
                           change[rises + 1L] == change[rises] + 1L)]
    peaks <- change[rises] + 1L
    lowered <- integer(0)
    if (length(peaks)) {
      at <- lo - 1 + peaks
      left <- x[at - 1]
      right <- x[at + 1]
      # The larger neighbour as the smoother picks it: the right one unless
      # the left is greater (a comparison with NaN is false).
      higher <- right
      pick <- which(left > right)
      higher[pick] <- left[pick]
      trimmed <- which(x[at] > higher)
      peaks <- peaks[trimmed]
      rises <- rises[trimmed]
      old <- hs[peaks]
      lowered <- ifelse(old > 3L, old - 2L, 1L)
      # The steps into and out of a lowered peak.
      step[rises] <- step[rises] - (old - lowered)
      step[rises + 1L] <- step[rises + 1L] + (old - lowered)
      kept <- which(step != 0L)
      change <- change[kept]
      step <- step[kept]
    }
    # The half-widths after step 2 at the indices k of the chunk.
    half_width_at <- function(k) {
      values <- hs[k]
      if (length(lowered)) {
        hit <- match(k, peaks, 0L)
        values[hit > 0L] <- lowered[hit]
      }
      values
    }
    up <- change[step > 0L]
    down <- change[step < 0L]

    # The centres a..b (positions c0 + 1 .. c0 + count of the chunk's
    # half-widths), their 1-based rows within the columns, and the windows
    # of their own half-widths, clipped by the columns' ends, in one
    # vector: the firsts, then the lasts.
    c0 <- a - lo
    count <- b - a + 1L
    # The rows of the centres at offsets i (1 .. count) of the chunk.
    row <- if (nr == total) {
      function(i) a - 1L + i
    } else {
      function(i) (a - 2L + i) %% nr + 1L
    }
    if (small) {
      # The half-widths after step 2 are constant between the changes:
      # over each such stretch of centres (within one column) the firsts
      # and the lasts are runs of consecutive integers, which sequence()
      # writes in one pass.
      breaks <- change[change > c0 & change < c0 + count]
      if (nr != total) {
        column_ends <- nr * ceiling(a / nr) - lo + 1
        if (column_ends < c0 + count) {
          breaks <- sort.int(c(breaks, seq(column_ends, c0 + count - 1L,
                                           by = nr)), method = "radix")
        }
      }
      starts <- c(c0 + 1L, breaks + 1L)
      lengths <- c(breaks, c0 + count) - starts + 1L
      start_rows <- row(starts - c0)
      start_widths <- half_width_at(starts)
      ends <- sequence(c(lengths, lengths),
                       from = c(start_rows - start_widths + 1L,
                                start_rows + start_widths - 1L))
    } else {
      own <- if (count == len) hs else hs[(c0 + 1):(c0 + count)]
      rows <- row(seq_len(count))
      ends <- c(as.integer(pmax(rows - own + 1, 1)),
                as.integer(pmin(rows + as.double(own) - 1, nr)))
      rm(own)
      inside <- peaks > c0 & peaks <= c0 + count
      if (any(inside)) {
        i <- peaks[inside] - c0
        ends[i] <- as.integer(pmax(rows[i] - lowered[inside] + 1, 1))
        ends[count + i] <- as.integer(pmin(rows[i] + lowered[inside] - 1, nr))
      }
      rm(rows)
    }
    if (nr == total) {
      # One column: only its first and last m rows can be clipped.
      if (small && a <= m) {
        head <- 1:(min(b, m) - a + 1)
        ends[head] <- pmax(ends[head], 1L)
      }
      if (small && b >= nr - m + 1) {
        tail <- count + (max(a, nr - m + 1) - a + 1):count
        ends[tail] <- pmin(ends[tail], nr)
      }
    } else if (small) {
      low <- which(ends[1:count] < 1L)
      ends[low] <- 1L
      high <- count + which(ends[(count + 1):(2 * count)] > nr)
      ends[high] <- nr
    }

    # Left runs: a run of consecutive d < 0 ending at k - 1 gives the
    # centre at k its length so far; where it is at least the centre's own
    # half-width, the window may reach further.
    if (length(down)) {
      k <- down + 1L
      run <- run_lengths(down)
      own_k <- half_width_at(k)
      wider <- which(k > c0 & k <= c0 + count & run >= own_k)
      if (length(wider)) {
        k <- k[wider]
        i <- k - c0
        r <- row(i) - 1L
        width <- pmax(own_k[wider], pmin(run[wider] + 1L, pmin(r, m)))
        ends[i] <- r - pmin(width, r + 1L) + 2L
      }
    }
    # Right runs: a run of consecutive d > 0 starting at k gives the
    # centre at k its length from there.
    if (length(up)) {
      run <- rev(run_lengths(-rev(up)))
      own_k <- half_width_at(up)
      wider <- which(up > c0 & up <= c0 + count & run >= own_k)
      if (length(wider)) {
        k <- up[wider]
        i <- k - c0
        r <- row(i) - 1L
        width <- pmax(own_k[wider], pmin(run[wider] + 1L, pmin(nr - 1L - r, m)))
        ends[count + i] <- r + pmin(width, nr - r)
      }
    }
    if (nr == total && count == total) return(ends)
    target <- if (nr == total) a:b else (a:b) + nr * ((a:b - 1L) %/% nr)
    windows[target] <- ends[1:count]
    windows[target + nr] <- ends[(count + 1):(2 * count)]
  }
  windows
}

# For increasing integers k, the number of consecutive integers in k that
# end at each element (1 where the element before is not one less).
run_lengths <- function(k) {
  position <- seq_along(k)
  starts <- position
  starts[c(FALSE, k[-1L] - k[-length(k)] == 1L)] <- 0L
  position - cummax(starts) + 1L
}

vdpg_windows <- function(x, tolerance = NULL, max_half_width = 10,
                         na.rm = TRUE) {
  call <- sys.call()
  if (is.list(x) && (!is.object(x) || is.data.frame(x))) {
    return(cv_list(x, tolerance, max_half_width, na.rm, call, vdpg_windows))
  }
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
    dimnames <- attr(x, "dimnames", exact = TRUE)
    payload_windows(values, nr, nc, arguments$tolerance, max_half_width,
                    arguments$na.rm, call,
                    if (length(d) == 2L && length(dimnames) == 2L) {
                      dimnames[[2L]]
                    })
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
#
# Memory: beside the result (8 bytes a value), the half-widths of every
# column (4 bytes a value) are held until the windows are described. The
# native map makes running energies of 8 bytes a value of its column, the
# search for the changes of the half-widths 16 bytes a value (see
# half_width_changes()), the description 200 to 300 bytes a change (a
# few per cent of the values); each is let go once it reaches the
# result's size (see garbage_release()). On one series the search sets
# the peak: 20 bytes a value with the half-widths, 2.5 times the result;
# the map takes 12 (1.5 times), the result's making 12 and what the
# description left.
payload_windows <- function(values, nr, nc, tolerance, max_half_width, na.rm,
                            call, column_names = NULL) {
  capped <- if (max_half_width > nr + 2) as.integer(nr + 2) else max_half_width
  tol <- series_tolerance(tolerance, nr, max_half_width)
  decided <- capped < 2 || nr < 2
  # The columns of every kind of problem, by kind (0 for the one series).
  problems <- list()
  # Temporaries are let go whenever they reach the result's size.
  budget <- max(8 * nr * nc, 2^22)
  release <- garbage_release(budget)
  if (nc == 1) {
    if (na.rm && anyNA(values)) {
      windows <- values_windows(values, tolerance, max_half_width, call)
      dim(windows) <- c(nr, 2, 1)
      return(windows)
    }
    half_widths <- .Call(vdp2w_routine,
                         with_dim(values, c(as.integer(nr), 1L)), tol, capped)
    attributes(half_widths) <- NULL
    release(8 * nr)
    gapped <- list()
  } else {
    # Columns with missing values under na.rm: the values present make a
    # series of their own; every other column is a series of nr values,
    # whose half-widths go into one vector for the steps that follow.
    gapped <- list()
    moderate <- !decided && payload_is_moderate(values, tol)
    columns <- vector("list", nc)
    if (nr * nc <= .Machine$integer.max) nr <- as.integer(nr)
    column_dim <- c(as.integer(nr), 1L)
    # Each column leaves its copy and the map's running energies behind
    # (16 bytes a value): they are let go every `per_release` columns.
    per_release <- max(1, floor(budget / (16 * nr)))
    next_release <- per_release
    for (j in seq_len(nc)) {
      start <- (j - 1L) * nr
      column <- .subset(values, (start + 1L):(start + nr))
      if (na.rm && anyNA(column)) {
        gapped[[as.character(j)]] <- values_windows(
          column, tolerance, max_half_width, call,
          element_name(NULL, j, column_names))
        columns[[j]] <- rep.int(1L, nr)
        next
      }
      dim(column) <- column_dim
      columns[[j]] <- .Call(vdp2w_routine, column, tol, capped)
      # (column_is_moderate(), written out: this runs for every column.)
      if (!decided && !(moderate && (tol >= 1 || abs(.subset2(column, 1L)) >=
                                       underflow_free_limit))) {
        dim(column) <- NULL
        for (kind in threshold_problems(column, nr, tol,
                                        max_half_width = capped)) {
          problems[[kind]] <- c(problems[[kind]], j)
        }
      }
      if (j >= next_release) {
        release(per_release * 16 * nr)
        next_release <- j + per_release
      }
    }
    column <- NULL
    half_widths <- unlist(columns, use.names = FALSE)
    columns <- NULL
  }
  # The changes are found before the windows are described, so that the
  # description's variables are made after the collection that follows
  # the search: a collection of the youngest objects frees them once the
  # description returns (variables that outlive a collection are kept
  # until a full one).
  changes <- half_width_changes(half_widths, nr, release)
  # One series whose half-widths change somewhere had a finite, defined
  # threshold that some windows passed and others failed: an undefined
  # one (NaN) lets no window pass, which makes every half-width 1, and an
  # infinite one, or 0 from an energy that underflowed, lets every window
  # pass, which makes every half-width `capped`. Only a series of one
  # half-width needs its values looked at.
  # Changes do not rule out squares that partly underflow, which only
  # values below 2^-483 in magnitude, as the first is then, have.
  if (nc == 1 && !decided && (!length(changes) ||
                              abs(.subset2(values, 1L)) < underflow_free_limit)) {
    for (kind in threshold_problems(values, nr, tol, max_half_width = capped)) {
      problems[[kind]] <- 0
    }
  }
  for (kind in names(problems)) {
    columns <- problems[[kind]]
    warn_threshold(kind, call,
                   if (nc > 1) element_name(NULL, columns, column_names)
                   else "'x'",
                   if (nc > 1) "the series concerned get windows of one value"
                   else "every window is the value alone", result = "windows")
  }
  runs <- window_runs(values, half_widths, changes, nr, capped)
  # The description leaves about 210 bytes a change behind on one column
  # (some fifty vectors as long as the changes), 300 on several.
  release((if (nc == 1) 210 else 300) * length(changes))
  # (Variables are let go by assigning NULL: rm() would keep R from
  # releasing this function's variables on return, and the result, still
  # referenced, would be copied by the dim<- that follows.)
  changes <- half_widths <- NULL
  windows <- assemble_windows(runs)
  runs <- NULL
  for (j in names(gapped)) {
    start <- 2 * nr * (as.integer(j) - 1)
    windows[(start + 1):(start + 2 * nr)] <- gapped[[j]]
  }
  dim(windows) <- c(nr, 2, nc)
  windows
}

# A function that lets R's collector free the temporaries made so far once
# they add up to `budget` bytes: called with the bytes of temporaries just
# made, it runs a collection of the youngest objects when their sum
# reaches the budget. R counts the long vectors it has made until a
# collection frees them, and starts one by itself only when they reach
# its own trigger, on a fresh session far above the result's size:
# without these collections the temporaries of a long series add up to
# several times its result. A collection costs a millisecond or so, so
# the budget is never below a few megabytes.
garbage_release <- function(budget) {
  made <- 0
  function(bytes) {
    made <<- made + bytes
    if (made >= budget) {
      invisible(gc(full = FALSE))
      made <<- 0
    }
  }
}

# The windows of one series with missing values under na.rm = TRUE, as an
# n x 2 matrix of positions in the series with its missing values (whose
# rows are NA), the windows holding the values present. The warnings are
# those of the values present.
values_windows <- function(values, tolerance, max_half_width, call,
                           what = "'x'") {
  present <- !is.na(values)
  kept <- .subset(values, present)
  n <- length(kept)
  capped <- if (max_half_width > n + 2) as.integer(n + 2) else max_half_width
  tol <- series_tolerance(tolerance, n, max_half_width)
  problems <- if (n >= 2 && capped >= 2) {
    threshold_problems(kept, n, tol, max_half_width = capped)
  }
  warn_threshold(problems, call, what, "every window is the value alone",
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

# Steps 2 and 3 for columns of nr values stacked in one payload x, with
# their half-widths h from step 1 and the max_half_width m (at most
# nr + 2): the windows as positions within the columns, in the layout of
# an array c(nr, 2, number of columns), dim not set.
stacked_windows <- function(x, h, nr, m) {
  assemble_windows(window_runs(x, h, half_width_changes(h, nr), nr, m))
}

# The indices k where h[k + 1] differs from h[k], except those that end a
# column of nr values, so that nothing crosses into the next. The search
# makes 16 bytes of temporaries a value: the shifted copy of the
# half-widths and its indices, the comparison and which()'s own vector;
# they are told to `release` when it is given (see garbage_release()).
# (Looking a piece at a time would need two shifted copies for every
# piece, and a collection after each: with two pieces, vdpg_windows()
# takes 4 times vdpg()'s time on a million values instead of 3.)
half_width_changes <- function(h, nr, release = NULL) {
  total <- length(h)
  # (h[total + 1] is NA, which no comparison counts: one shifted copy of
  # the half-widths is all this takes.)
  change <- which(h[2:(total + 1)] != h)
  if (!is.null(release)) release(16 * total)
  if (nr != total) change <- change[change %% nr != 0]
  change
}

# The windows of stacked columns (see stacked_windows()) described as runs
# of integers for sequence() and a few single positions: a list of the
# runs of the firsts and of the lasts (lengths n, starts `from`, steps
# `by`), the column of every run on several columns, the number of rows
# at each end of one column still to be clipped (`clipped`, see below)
# and the positions in the result (`at`) that the widening along runs of
# the half-widths sets to other values (`to`), from the changes of the
# half-widths (see half_width_changes()).
#
# The half-widths change at few places: everything after finding them
# works on the indices k where h[k + 1] differs from h[k] (see
# half_width_changes()) and on the steps d[k] = h[k + 1] - h[k] there,
# never again on vectors of the half-widths' length. In these differences
# (zero where k ends a column):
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
#
# Between two changes of the half-widths after step 2, and within one
# column, the firsts row - h + 1 and the lasts row + h - 1 are runs of
# consecutive integers, except where the column's ends clip them to 1 and
# to nr: there they are constant. Each stretch of one half-width w over
# the rows r1..r2 gives two runs of firsts (the rows below w, at 1, then
# the others from max(r1 - w + 1, 1) up) and two runs of lasts (the rows
# up to nr - w + 1, from r1 + min(w - 1, nr - r1) up, then the others, at
# nr); each of these bounds stays within 1 - m and nr, so nothing
# overflows the integers, however long the columns. One column whose
# nr + m - 1 is an integer needs no more than one run of each a stretch,
# clipped afterwards.
window_runs <- function(x, h, change, nr, m) {
  total <- length(h)
  nr <- as.integer(nr)
  m <- as.integer(m)
  one_column <- nr == total
  step <- h[change + 1L] - h[change]
  # Peaks: a rise at c - 1 followed by a fall at c, consecutive changes.
  # (Past the last change, step and change are NA, which no test passes.)
  rises <- which(step > 0L)
  after <- rises + 1L
  rises <- rises[which(step[after] < 0L & change[after] == change[rises] + 1L)]
  after <- NULL
  peaks <- change[rises] + 1L
  lowered <- integer(0)
  if (length(peaks)) {
    left <- x[peaks - 1]
    right <- x[peaks + 1]
    # The larger neighbour as the smoother picks it: the right one unless
    # the left is greater (a comparison with NaN is false).
    higher <- right
    pick <- which(left > right)
    higher[pick] <- left[pick]
    trimmed <- which(x[peaks] > higher)
    peaks <- peaks[trimmed]
    rises <- rises[trimmed]
    old <- h[peaks]
    lowered <- old - 2L
    lowered[old <= 3L] <- 1L
    # The steps into and out of a lowered peak. One that becomes 0 stays
    # among the changes: it only ends a stretch of one half-width where
    # the next has the same, and it is neither a rise nor a fall.
    step[rises] <- step[rises] - (old - lowered)
    step[rises + 1L] <- step[rises + 1L] + (old - lowered)
  }
  # The half-widths after step 2 at the indices k.
  half_width_at <- function(k) {
    values <- h[k]
    if (length(lowered)) {
      hit <- match(k, peaks, 0L)
      values[hit > 0L] <- lowered[hit]
    }
    values
  }
  # The 1-based rows within the columns and the 0-based columns of the
  # indices k.
  if (one_column) {
    row <- function(k) k
    column <- function(k) 0
  } else {
    row <- function(k) as.integer((k - 1) %% nr) + 1L
    column <- function(k) (k - 1) %/% nr
  }

  # The stretches of one half-width end at the changes and at the
  # columns' ends.
  breaks <- change
  if (!one_column) {
    breaks <- sort.int(c(breaks, seq(nr, total - 1, by = nr)),
                       method = "radix")
  }
  starts <- c(1L, breaks + 1L)
  rows <- as.integer(c(breaks, total) - starts) + 1L
  breaks <- NULL
  width <- half_width_at(starts)
  columns <- NULL
  clipped <- 0L
  if (one_column && nr + m - 1 <= .Machine$integer.max) {
    # One column: each stretch is a run of firsts from r1 - w + 1 and one
    # of lasts from r1 + w - 1. Only the first and the last m - 1 rows can
    # reach past the column's ends (w <= m), where assemble_windows()
    # clips them; no last exceeds nr + m - 1, an integer.
    firsts <- list(n = rows, from = starts - width + 1L, by = 1L)
    lasts <- list(n = rows, from = starts + width - 1L, by = 1L)
    clipped <- m - 1L
  } else {
    first_row <- row(starts)
    # Of the rows r1 .. r1 + rows - 1 of a stretch, the first w - r1 have
    # their first clipped to 1, and all but the first (nr - r1) - w + 2
    # their last clipped to nr (see above).
    to_end <- nr - first_row
    clipped_first <- pmax.int(pmin.int(rows, width - first_row), 0L)
    unclipped_last <- pmax.int(pmin.int(rows, to_end - width + 2L), 0L)
    firsts <- stretch_runs(clipped_first, rows - clipped_first,
                           1L, pmax.int(first_row - width + 1L, 1L), 0L, 1L)
    lasts <- stretch_runs(unclipped_last, rows - unclipped_last,
                          first_row + pmin.int(width - 1L, to_end), nr, 1L,
                          0L)
    # The column of every run, for the order of the columns in the result.
    if (!one_column) columns <- rep(as.integer(column(starts)), each = 2L)
    first_row <- to_end <- clipped_first <- unclipped_last <- NULL
  }
  starts <- rows <- width <- NULL

  # Left runs: a run of consecutive d < 0 ending at k - 1 gives the centre
  # at k its length so far; where it is at least the centre's own
  # half-width, the window may reach further. Right runs: a run of
  # consecutive d > 0 starting at k gives the centre at k its length from
  # there. The first of the centre at k is at k + nr * column in the
  # result, its last nr further.
  at <- list()
  to <- list()
  down <- change[step < 0L]
  if (length(down)) {
    k <- down + 1L
    run <- sequence(consecutive_runs(down))
    own <- half_width_at(k)
    wider <- which(run >= own)
    if (length(wider)) {
      k <- k[wider]
      r <- row(k) - 1L
      reach <- pmax.int(own[wider],
                        pmin.int(run[wider] + 1L, pmin.int(r, m)))
      at[[1]] <- k + as.double(nr) * column(k)
      to[[1]] <- r - pmin.int(reach, r + 1L) + 2L
    }
  }
  up <- change[step > 0L]
  if (length(up)) {
    lengths <- consecutive_runs(up)
    run <- sequence(lengths, from = lengths, by = -1L)
    own <- half_width_at(up)
    wider <- which(run >= own)
    if (length(wider)) {
      k <- up[wider]
      r <- row(k) - 1L
      reach <- pmax.int(own[wider],
                        pmin.int(run[wider] + 1L, pmin.int(nr - 1L - r, m)))
      at[[2]] <- k + as.double(nr) * (column(k) + 1)
      to[[2]] <- r + pmin.int(reach, nr - r)
    }
  }
  list(firsts = firsts, lasts = lasts, columns = columns, clipped = clipped,
       at = unlist(at), to = unlist(to))
}

# The runs of one stretch after another, each stretch with a first run of
# n1 values from from1 by by1 and a second of n2 from from2 by by2 (runs
# of no values are kept: sequence() writes nothing for them).
stretch_runs <- function(n1, n2, from1, from2, by1, by2) {
  n <- rbind(n1, n2)
  from <- rbind(from1, from2)
  attributes(n) <- NULL
  attributes(from) <- NULL
  list(n = n, from = from, by = rep.int(c(by1, by2), length(n1)))
}

# The windows from window_runs() in the layout of stacked_windows(): the
# runs go in one pass into the result, column after column, the firsts of
# a column before its lasts; then the widened ends.
assemble_windows <- function(runs) {
  firsts <- runs$firsts
  lasts <- runs$lasts
  lengths <- c(firsts$n, lasts$n)
  from <- c(firsts$from, lasts$from)
  by <- if (length(firsts$by) > 1L) c(firsts$by, lasts$by) else 1L
  if (!is.null(runs$columns)) {
    # Among the runs of one column (order() keeps ties in place) the
    # firsts come first.
    in_order <- order(c(runs$columns, runs$columns), method = "radix")
    lengths <- lengths[in_order]
    from <- from[in_order]
    by <- by[in_order]
    in_order <- NULL
  }
  firsts <- lasts <- NULL
  windows <- sequence(lengths, from = from, by = by)
  lengths <- from <- by <- NULL
  if (runs$clipped > 0L) {
    # One column of n values, its first and last `clipped` rows clipped
    # to the column.
    n <- length(windows) %/% 2L
    head <- seq_len(min(runs$clipped, n))
    windows[head] <- pmax.int(windows[head], 1L)
    tail <- n + seq.int(max(1L, n - runs$clipped + 1L), n)
    windows[tail] <- pmin.int(windows[tail], n)
  }
  if (length(runs$at)) windows[runs$at] <- runs$to
  windows
}

# For increasing integers k, the lengths of its runs of consecutive
# integers, in order: sequence() of them counts, at each element, the
# elements of its run up to it, and sequence(from = them, by = -1) those
# from it on.
consecutive_runs <- function(k) {
  n <- length(k)
  if (n < 2L) return(n)
  later <- seq.int(2L, n)
  starts <- c(1L, later[k[later] != k[later - 1L] + 1L])
  c(starts[-1L], n + 1L) - starts
}

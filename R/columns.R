# Columns, results and the conditions under which the threshold does not
# mean what the user asked for. Everything here works on the bare values
# of input_values(): a double vector without attributes, column-major.

# values with the dim attribute dims. Where values is shared, `attr<-`
# gives the result a new header around the same payload (a wrapper), in
# compiled code as in the interpreter: the doubles of a long vector are
# not copied.
with_dim <- function(values, dims) {
  attr(values, "dim") <- dims
  values
}

# The attributes that fit a result of x's shape: names, dim, dimnames and
# the time base always; for a plain container every attribute, its class
# and index included. Any other class says what x's doubles mean, which
# the results (means, half-widths) no longer are.
result_attributes <- function(x) {
  kept <- attributes(x)
  if (is.object(x) && is_plain_container(x)) return(kept)
  kept[names(kept) %in% c("names", "dim", "dimnames", "tsp")]
}

# Limits of the values between which no energy of n values can overflow or
# underflow. A square of a difference of values of at most `largest` in
# magnitude is at most 4 largest^2, so E, a sum of fewer than n of them,
# stays below the largest double while largest <= sqrt(max / (8 n)) (the
# factor 2 covers the rounding of n additions, n < 2^31). Two different
# doubles of which one is at least 2^-483 in magnitude differ by at least
# 2^-536, whose square does not round to 0: a series that is not
# constant and holds such a value has E > 0.
overflow_free_limit <- function(n) sqrt(.Machine$double.xmax / (8 * n))
underflow_free_limit <- 2^-483

# The threshold is tolerance * E, where E, the difference energy, is
# summed over neighbours within the columns of an nr-row payload. Returns
# what makes the threshold undefined or other than what the tolerance
# asks for, as names:
#   "missing"      an NA or NaN: E is NaN;
#   "infinities"   two neighbouring infinities of the same sign, whose
#                  difference Inf - Inf is NaN;
#   "product"      E * tolerance is Inf * 0 or 0 * Inf, which is NaN;
#   "infinite"     an infinite value where the threshold is defined;
#   "overflow"     finite values whose E overflows to Inf: every window
#                  passes a tolerance below 1;
#   "underflow"    values that are not constant but whose squared
#                  differences all underflow to 0: E is 0 and every window
#                  passes;
#   "partial underflow by 2^p"  values below 2^-483 in magnitude some of
#                  whose squared differences lose bits to underflow (are
#                  subnormal or 0 where the values differ), so that the
#                  windows differ from those of the values times 2^p,
#                  which has none (see partial_underflow_power());
#   "mean"         (with `smoothed`, the smoother's result) finite values
#                  of which a window's sum overflows.
# max_half_width (NULL: every window of a column) is the caller's, at
# which partial underflow is judged. Values of one-row columns form no
# differences and never reach E. The smallest and largest values settle
# the common case in two passes without allocation; only values near the
# limits of the double range have their squares looked at.
threshold_problems <- function(values, nr, tolerance, smoothed = NULL,
                               max_half_width = NULL) {
  # One row: E = 0, and T = Inf * 0 is NaN.
  if (nr < 2) return(if (tolerance == Inf) "product" else character(0))
  low <- min(values)
  high <- max(values)
  # The common case: finite values whose energy can neither overflow nor
  # underflow (see the limits above; 2^490 is below the overflow limit of
  # every length below 2^31, and a constant series has E = 0 as it should).
  if (is.finite(low) && is.finite(high) && tolerance != Inf) {
    largest <- if (-low > high) -low else high
    if (largest <= 2^490 && (largest >= 2^-483 || low == high)) {
      return(character(0))
    }
  }
  if (is.na(low) || is.na(high)) return("missing")
  if (is.infinite(low) || is.infinite(high)) {
    return(infinity_problems(values, nr, tolerance))
  }
  n <- length(values)
  largest <- max(-low, high)
  if (tolerance == Inf) {
    # E > 0 gives T = Inf, which every window passes, as asked.
    if (energy_is_zero(values, nr)) return("product")
  } else if (tolerance < 1) {
    # A tolerance of 1 or more lets every window of a finite E pass, so an
    # E that overflows or underflows changes nothing there.
    if (largest > overflow_free_limit(n) && energy_is_infinite(values, nr)) {
      return(if (tolerance == 0) "product" else "overflow")
    }
    if (largest < underflow_free_limit && low != high) {
      if (energy_underflows(values, nr)) return("underflow")
      power <- partial_underflow_power(values, nr, tolerance, largest,
                                       max_half_width)
      if (!is.null(power)) return(paste0("partial underflow by 2^", power))
    }
  }
  # A window's sum of at most n values of at most `largest` overflows only
  # when n * largest passes the largest double.
  if (!is.null(smoothed) && largest > .Machine$double.xmax / n &&
      any(is.infinite(smoothed))) {
    return("mean")
  }
  character(0)
}

# Values below 2^-483 in magnitude (largest the largest of them) have
# differences whose squares may be subnormal or 0 and so lose bits; the
# values times a power of 2 that brings the largest near 1 have none that
# an ordinary difference can lose, and the same windows wherever no
# square loses bits (every other rounding scales exactly). Returns that
# power where the windows differ, else NULL. The windows are compared
# through the maps at max_half_width (at least 2; NULL: nr + 1, which
# tests every window of a column), which fix the smoother's windows too:
# its later steps compare values and half-widths only, which a power of 2
# leaves as they are. Both scalings are exact (the power is applied in two
# halves, each below 2^1023).
partial_underflow_power <- function(values, nr, tolerance, largest,
                                    max_half_width) {
  power <- -ceiling(log2(largest))
  half <- power %/% 2
  rescaled <- values * 2^half * 2^(power - half)
  dims <- as.integer(c(nr, length(values) %/% nr))
  whole <- as.integer(if (is.null(max_half_width)) nr + 1 else max_half_width)
  at_scale <- .Call(vdp2w_routine, with_dim(values, dims), tolerance, whole)
  rescaled_map <- .Call(vdp2w_routine, with_dim(rescaled, dims), tolerance,
                        whole)
  if (identical(at_scale, rescaled_map)) NULL else power
}

# threshold_problems() where some value is infinite.
infinity_problems <- function(values, nr, tolerance) {
  infinite <- which(is.infinite(values))
  # Neighbours in one column: the earlier is not at a column's end.
  earlier <- infinite[infinite %% nr != 0]
  later <- earlier + 1
  same_sign <- later %in% infinite & values[earlier] == values[later]
  if (any(same_sign)) return("infinities")
  # E is +Inf: the threshold is Inf, or NaN for a zero tolerance.
  if (tolerance == 0) "product" else "infinite"
}

# The squared differences of neighbours within columns, a block at a time
# so that no more than a block of them is held; each block is reduced by
# reduce() and the results are returned as a list. The squares are the
# package's own: the later value minus the earlier, squared, each rounded
# to double.
squared_difference_blocks <- function(values, nr, reduce) {
  n <- length(values)
  if (nr < 2 || n < 2) return(list())
  block <- 2^20
  lapply(seq(1, n - 1, by = block), function(start) {
    earlier <- seq(start, min(n - 1, start + block - 1))
    earlier <- earlier[earlier %% nr != 0]
    d <- values[earlier + 1] - values[earlier]
    reduce(d * d)
  })
}

# E is 0 exactly when every square rounds to 0 (they are never negative).
energy_is_zero <- function(values, nr) {
  all(unlist(squared_difference_blocks(values, nr, function(sq) all(sq == 0))))
}

# E is 0 although some neighbours within a column differ.
energy_underflows <- function(values, nr) {
  energy_is_zero(values, nr) && any_difference(values, nr)
}

# Whether some neighbours within a column differ.
any_difference <- function(values, nr) {
  n <- length(values)
  if (nr < 2 || n < 2) return(FALSE)
  earlier <- seq_len(n - 1)
  earlier <- earlier[earlier %% nr != 0]
  any(values[earlier + 1] != values[earlier])
}

# E overflows when a square does, or when their sum passes the largest
# double. sum() accumulates in extended precision where the platform has
# it, the package in double: the two can disagree only for sums within
# rounding of the largest double.
energy_is_infinite <- function(values, nr) {
  totals <- squared_difference_blocks(values, nr, sum)
  is.infinite(sum(unlist(totals)))
}

# Whether the smoother's result `smoothed` of a series `values` proves
# that its threshold T was finite, its energy neither overflowed nor
# underflowed, and no mean overflowed, so that threshold_problems() has
# nothing to find. It looks at a few short segments only:
#  - T is NaN (missing values, Inf - Inf, Inf * 0) only if no window
#    passes, and then every result is its value alone: one result that
#    differs from its value rules it out;
#  - T = Inf (an infinite value, or an energy that overflowed) and an E
#    that underflowed to 0 (T = 0, every window of energy 0) both let
#    every window pass, which gives every value the moving average of
#    half-width m; so does a constant series, the only one whose means can
#    overflow when E is finite (a value large enough for that differs
#    from every other double by more than 2^512). One result that differs
#    from the moving average at its position rules them out.
# The moving averages come from the native smoother itself on a segment,
# with tolerance 1, which lets every window pass (a window's energy never
# exceeds that of a stretch holding it) and sums every window of the
# segment exactly as the whole series' windows there. Comparisons with
# NaN count as neither. Returns FALSE where the segments settle nothing;
# the caller then looks at the values.
result_rules_out_problems <- function(values, smoothed, m) {
  n <- length(values)
  size <- 512 + 2 * m
  if (8 * size > n) return(FALSE)
  moved <- FALSE
  narrowed <- FALSE
  for (start in c(floor((n - size) / 2) + 1, 1, n - size + 1)) {
    end <- start + size - 1
    segment <- .subset(values, start:end)
    averages <- .Call(vdpg_routine, segment, 1, m)
    # Positions whose window of half-width m lies within the segment, or
    # is cut by an end of the series where the segment is.
    inner <- (if (start == 1) 1 else m):(if (end == n) size else size - m + 1)
    results <- .subset(smoothed, start - 1 + inner)
    moved <- moved ||
      isTRUE(any(results != .subset(segment, inner), na.rm = TRUE))
    narrowed <- narrowed ||
      isTRUE(any(results != .subset(averages, inner), na.rm = TRUE))
    if (moved && narrowed) return(TRUE)
  }
  FALSE
}

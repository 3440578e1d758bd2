# Columns, results and the conditions under which no window can pass.

# Positions of column j of an nr-row column-major payload, as a compact
# sequence (`:` stores only its ends).
column_positions <- function(nr, j) {
  start <- (j - 1) * nr + 1
  start:(start + nr - 1)
}

# Column j: a copy of that column only. .subset() indexes the payload
# without dispatching on a class of x.
column_values <- function(values, nr, j) {
  .subset(values, column_positions(nr, j))
}

# values with the dim attribute dims, without copying the payload: where
# values is shared, the interpreter's assignment wraps the payload in a new
# header (an ALTREP wrapper), while the byte-code compiler's duplicates it.
# eval() of the quoted assignment takes the interpreter's path.
with_dim <- function(values, dims) {
  eval(quote(attr(values, "dim") <- dims))
  values
}

# The attributes that fit a result of x's shape: names, dim, dimnames and
# the time base always; for a plain container every attribute, its class
# included. Any other class says what x's doubles mean, which the results
# (means, half-widths) no longer are.
result_attributes <- function(x) {
  if (is.object(x) && is_plain_container(x)) return(attributes(x))
  kept <- attributes(x)[c("names", "dim", "dimnames", "tsp")]
  kept[!vapply(kept, is.null, TRUE)]
}

# The threshold is tolerance * E, where E, the difference energy, is
# summed over neighbours within the columns of an nr-row payload. Returns
# what makes the threshold undefined, or an infinite value, as names:
#   "missing"      an NA or NaN: E is NaN;
#   "infinities"   two neighbouring infinities of the same sign, whose
#                  difference Inf - Inf is NaN;
#   "product"      E * tolerance is Inf * 0 or 0 * Inf, which is NaN;
#   "infinite"     an infinite value where the threshold is defined.
# Values of one-row columns form no differences and never reach E. A sum
# of the values is finite only when every value is (a finite sum can
# overflow to Inf, which only sends it down the longer path), so a single
# pass without allocation settles the common case.
threshold_problems <- function(values, nr, tolerance) {
  if (nr >= 2 && !is.finite(sum(values))) {
    if (anyNA(values)) return("missing")
    infinite <- which(is.infinite(values))
    if (length(infinite) > 0L) {
      # Neighbours in one column: the earlier is not at a column's end.
      earlier <- infinite[infinite %% nr != 0]
      later <- earlier + 1
      same_sign <- later %in% infinite & values[earlier] == values[later]
      if (any(same_sign)) return("infinities")
      # E is +Inf: the threshold is Inf, or NaN for a zero tolerance.
      return(if (tolerance == 0) "product" else "infinite")
    }
  }
  if (tolerance == Inf && energy_is_zero(values, nr)) return("product")
  if (tolerance == 0 && energy_is_infinite(values, nr)) return("product")
  character(0)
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

# E overflows when a square does, or when their sum passes the largest
# double. sum() accumulates in extended precision, the package in double:
# the two can disagree only for sums within rounding of the largest double.
energy_is_infinite <- function(values, nr) {
  totals <- squared_difference_blocks(values, nr, sum)
  is.infinite(sum(unlist(totals)))
}

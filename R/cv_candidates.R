# The candidates: max_half_width on a geometric grid of ratio 2 from 2 to
# the widest allowed, each with the tolerance factors cv_tolerance_factors
# times the default adaptive_tolerance(n, M) (a factor Inf, or a product of
# 1 or more, is the moving average of 2M - 1 values, every window
# passing); then around the lowest of these, M times sqrt(2)^(-1, 1) at
# its factor and its neighbours in the list.
#
# The cost bound: smoothing with windows of L values costs n L additions,
# and a window of half-width M holds up to 2M - 1 values, so M is at most
# the larger of cv_widest_half_width and cv_smoothing_additions / (2 n)
# (the final smoothing then costs at most about cv_smoothing_additions
# additions, or n times 511 where that is more: at 1e6 values at most 9.3
# default calls, at 1e7 3.1, bench/cv_speed.R), and at most a quarter of
# the series (a window reaching past half of it is no longer local). The
# bound falls continuously with n.
# Each candidate's windows are computed on the scoring frame only
# (cv_frame.R), at most cv_scored_values values plus margins.

cv_widest <- function(n) {
  by_cost <- max(cv_widest_half_width, floor(cv_smoothing_additions / (2 * n)))
  as.integer(max(2, min(by_cost, floor(n * cv_widest_share))))
}

cv_grid_widths <- function(n) {
  top <- cv_widest(n)
  widths <- 2L
  while (2L * widths[length(widths)] <= top) {
    widths <- c(widths, 2L * widths[length(widths)])
  }
  widths
}

# The tolerance a factor stands for at width M in a series of n values.
factor_tolerance <- function(factor, n, M) {
  if (is.infinite(factor)) return(1)
  min(1, factor * default_tolerance(n, M))
}

# The tolerance factors tried at every width: cv_tolerance_factors, and
# below their lowest, halvings of it while they stay at or above the
# noise's share of the series' difference energy times that lowest
# (noise_share()), at most cv_tolerance_rungs finite factors in all. The
# default threshold is a share of the whole difference energy; where a
# strong signal (jumps, peaks) dominates that energy, every factor of the
# default lets windows run across features that stand well above the
# noise, and the factors scaled by the noise's share are the ones that
# stop at them. On noise alone (share 1) the factors are
# cv_tolerance_factors. The halvings are exact.
tolerance_ladder <- function(share) {
  finite <- cv_tolerance_factors[is.finite(cv_tolerance_factors)]
  lowest <- min(finite)
  rungs <- finite
  while (length(rungs) < cv_tolerance_rungs && rungs[1L] / 2 >= share * lowest) {
    rungs <- c(rungs[1L] / 2, rungs)
  }
  c(rungs, cv_tolerance_factors[!is.finite(cv_tolerance_factors)])
}

factor_label <- function(factor) {
  if (is.na(factor)) return("given tolerance")
  if (is.infinite(factor)) return("moving average")
  if (factor == 1) return("default tolerance")
  paste(format(factor), "x default")
}

# The refinement around the lowest candidate of the grid: half-widths
# cv_refine_ratio apart from it, at its factor and the factors next to it.
cv_refinement <- function(best_width, best_factor, factors, n,
                          search_width) {
  widths <- if (search_width) {
    unique(pmin(cv_widest(n), pmax(2L, as.integer(round(best_width *
                                                          cv_refine_ratio^c(-1, 1))))))
  } else best_width
  k <- match(best_factor, factors)
  near <- if (is.na(k)) best_factor else
    factors[max(1L, k - 1L):min(length(factors), k + 1L)]
  expand.grid(max_half_width = widths, factor = near)
}

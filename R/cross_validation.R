# Choosing max_half_width and tolerance from the data: tolerance = "cv"
# and max_half_width = "cv" in vdpg(), vdpg_windows() and vdpg_fit().
#
# Every candidate (M, tolerance) is scored by how well each value is
# predicted by its window with the value itself, and its close neighbours
# where the noise is correlated, left out ("leave a neighbourhood out").
# For a window of L values whose sum is S, leaving out the k values of the
# neighbourhood i - h, ..., i + h inside it (sum S_h) predicts x[i] by
# (S - S_h) / (L - k); with h = 0 this is the leave-one-out mean
# (S - x[i]) / (L - 1). A window holding no value outside the neighbourhood
# (a window of the value alone, when h = 0) predicts x[i] by the mean of
# the nearest values outside the neighbourhood, one on each side. Where
# the window is the value alone, the smoother returns the value itself,
# so leaving it out says nothing about the fit there: its squared error
# from the neighbours' mean counts twice, once for the fit (the value's
# own departure from what its neighbours show) and once for the value as
# the observation that validates it, as every other value's does. Counted
# once, keeping a value would cost nothing beyond what smoothing it costs,
# and the choice would keep the outliers of heavy-tailed noise (19 times
# the best MSE in hindsight on one series of 1e5 values in t(3) noise).
# The score of a candidate is the mean squared prediction error; the
# candidate chosen is the smoothest whose score the scores cannot tell from
# the lowest (one standard error of the paired difference; see cv_best()).
# Generalised cross-validation with the trace of the averaging,
# sum(1 / L), as the number of parameters is no alternative: the windows
# narrow exactly where the residuals would be large, so that trace
# understates what the fit spent and GCV picks windows of a few values
# (2 to 40 times the best MSE in hindsight in bench/cv_scores.R).
# Odd/even splits (smoothing each half to predict the other) came within
# 1.0 to 1.3 times the best on white noise, worse than leaving one out on
# sines and jumps, and failed under correlated noise as it does (6 times
# the best on steps in AR(1) noise).
#
# h is chosen from the series before the search: on white noise the first
# differences have a lag-one autocorrelation of -1/2, on AR(1) noise of
# coefficient phi -(1 - phi) / 2, so phi is estimated as 1 + 2 r1. Below
# 0.2 the noise counts as uncorrelated (h = 0); above it, h is the smallest
# number for which phi^(h + 1) <= 0.05, at most 4; below cv_short_length
# values, phi^(h + 1) <= 0.02, at most 6. Leaving out one value alone
# under correlated noise rewards windows that follow the noise, and
# chooses them far too narrow; so does leaving out too few on short
# series (a correlation of 0.1 left, h = 3 for phi = 0.5, chose windows of
# a few values in 4 of 20 series of 200 values, 2.3 times the best MSE in
# hindsight on average; 0.05, h = 4, 1.5 to 2.4 times on four sets of 20
# to 60 series; 0.02, h = 5, 1.3 to 1.6 times; from 500 values on 0.05
# is within 1.0 to 1.2 times the best fixed setting, and the larger
# neighbourhood's cost below stays). The differences cannot tell
# correlated noise from a rough signal (a random walk's differences are
# white, so phi comes out near 1): the cap keeps windows of up to 9 values (13 on short
# series) distinguishable by the score on such series, where narrow
# windows are right. The short series' larger neighbourhood costs there:
# on a random walk of steps of sd 1 (2) in white noise of sd 1, 200
# values, 14% (35%) more MSE than with 0.05 and 4. Telling the two apart
# by the lag-two correlation of the differences (zero for a random walk
# in white noise) is too noisy at 200 values: it took AR(1) series for
# white and chose 3 to 6 times the best MSE on them. Nor can they tell
# correlated noise from a cycle of a few values, which a neighbourhood of
# half its length would average away: where the series itself turns
# against itself within the neighbourhood's reach, h is lowered
# (cv_oscillation_limit()).
#
# The search: max_half_width on a geometric grid (ratio 2) from 2 to a
# quarter of the series' length, each with the default tolerance
# adaptive_tolerance(n, M) and with tolerance 1 (every window passes: the
# moving average of 2M - 1 values); then a quarter of the default at the
# best width of that grid and at 2 and 4 times it (the one-value peaks'
# candidates, see cv_choose()), and below cv_short_length values the
# tolerance that keeps every peak alone (cv_keeping_tolerance()) at every
# width of the grid. Around the best so far, M is
# refined by ratios of sqrt(2) and the tolerance by factors of 1/2, 1/sqrt(2),
# 1, sqrt(2) and 2 of the default (or 2 and the moving average when the
# moving average was best). Searching every factor at every M from the
# start costs three times as much and, measured on the simulated series of
# bench/defaults.R, chose worse at n = 200 and no better at n = 2000. Each
# candidate costs one computation of its windows, except the moving
# average, whose windows are known; the score is then a few vector
# operations on cumulative sums. On a sine in white noise the whole choice
# costs about 140 to 360 default vdpg() calls (0.23 s at n = 1e5, 1.3 s
# at 1e6, 1 to 2.8 times smooth.spline(); bench/defaults.R --part=timing):
# the windows of the default tolerances take 9 to 15% of it, the three
# with a quarter of it (six times as costly each at 1e6) and the noise's
# scale (cv_noise()) a third, the scores' vector operations the rest,
# hence integers for positions and sizes and no data frame per candidate.
# Leaving out a neighbourhood (correlated noise) costs up to twice as much
# at 1e6.
# The scores are only compared with each other, so the cumulative sums may
# be those of R's cumsum(); the smoothed values are computed afterwards by
# vdpg() itself with the chosen numbers.

cv_factors <- 1
cv_low_factor <- 1 / 4
cv_kept_weight <- 2
cv_stop_margin <- 0.1
cv_refine_ratio <- sqrt(2)

# "cv" or NULL or a checked number; anything else is the usual error.
cv_tolerance_argument <- function(tolerance, call) {
  if (is_cv(tolerance)) return("cv")
  if (is.character(tolerance)) {
    stop_in(call, "'tolerance' must be a single non-negative number, NULL ",
            "for the default, or \"cv\"")
  }
  check_tolerance(tolerance, call)
}

cv_half_width_argument <- function(max_half_width, call) {
  if (is_cv(max_half_width)) return("cv")
  if (is.character(max_half_width)) {
    stop_in(call, "'max_half_width' must be a single whole number between ",
            "1 and .Machine$integer.max, or \"cv\"")
  }
  check_max_half_width(max_half_width, call)
}

is_cv <- function(value) {
  is.character(value) && length(value) == 1L && identical(value, "cv")
}

# Evaluates expr (a call of an exported function made on the user's
# behalf) so that its errors and warnings name the user's call instead.
# Warnings are collected, each message once, and returned with the value
# so that the caller can give them after all columns are done.
relay <- function(expr, call) {
  warnings <- character(0)
  value <- withCallingHandlers(
    tryCatch(expr, error = function(e) stop_in(call, conditionMessage(e))),
    warning = function(w) {
      warnings <<- union(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(value = value, warnings = warnings)
}

# The size of the neighbourhood left out on each side (see above).
cv_neighbourhood <- function(x) {
  d <- diff(x)
  if (length(d) < 3L) return(0L)
  energy <- sum(d * d)
  if (!is.finite(energy) || energy == 0) return(0L)
  r1 <- sum(d[-1L] * d[-length(d)]) / energy
  phi <- min(1 + 2 * r1, 0.8)
  if (phi < 0.2) return(0L)
  short <- length(x) < cv_short_length
  left <- if (short) 0.02 else 0.05
  most <- if (short) 6 else 4
  as.integer(min(most, max(1, ceiling(log(left) / log(phi)) - 1)))
}

# The neighbourhood h, lowered where the series oscillates within its
# reach. The differences cannot tell correlated noise from a signal that
# changes within a few values: a cycle of 12 values gives them a lag-one
# correlation near 0 or above, which reads as phi of 0.8 or more, so the
# neighbourhood left out was 4 to 6 values on each side, half a cycle, and
# every value was predicted from the opposite phase. The choice then
# averaged the cycle away: a sine of amplitude 3 and period 12 in N(0, 1)
# noise came back with 0.12 of the data's standard deviation and an MSE
# of 3.5 noise variances (0.4 with h = 0), and so did the seasons of
# nottem, co2, AirPassengers, ldeaths and USAccDeaths and the cycle of
# lynx. Correlated noise cannot make values far apart disagree: the
# autocorrelation of AR(1) noise of positive phi is positive at every
# lag, and a signal that changes slowly adds positive correlation. So where the departures of
# the series from its least-squares parabola (so that a trend does not
# hide a season riding on it: with a line alone, the curving trend of co2
# did) have an autocorrelation below
# -max(cv_oscillation_level, 4 / sqrt(n)) at some lag k up to 2 (h + 1),
# the series oscillates on the scale of the neighbourhood, and h is
# lowered to floor(k / 2) - 1 for the first such k (0 at least): the
# nearest values predicting a value then lie within half the distance at
# which the series turns against itself. 4 / sqrt(n) is about two
# standard errors of the estimate at lag 10 in AR(1) noise of phi 0.8;
# of 200 series of such noise (and of 0.9) h was lowered in 10 to 12 at
# 100 values, 2 to 7 at 200, none from 500 values on, and of those with
# steps in at most 2; on the panel of bench/defaults.R no choice changes.
cv_oscillation_limit <- function(x, h) {
  if (h == 0L) return(h)
  n <- length(x)
  # The least-squares parabola through orthogonal terms: the positions
  # centred on the middle, and their squares centred, which are orthogonal
  # to them as the positions are symmetric.
  position <- seq_len(n) - (n + 1) / 2
  square <- position * position
  square <- square - mean(square)
  centred <- x - mean(x)
  departure <- centred -
    position * (sum(position * centred) / sum(position * position)) -
    square * (sum(square * centred) / sum(square * square))
  lags <- min(2L * (h + 1L), n - 1L)
  correlation <- stats::acf(departure, lag.max = lags, plot = FALSE,
                            demean = FALSE)$acf[-1L]
  against <- which(correlation < -max(cv_oscillation_level, 4 / sqrt(n)))
  if (!length(against)) return(h)
  as.integer(max(0, min(h, floor(against[1L] / 2) - 1)))
}
cv_oscillation_level <- 0.25

# The windows of the moving average of half-width M (every window passes):
# their first and last positions, as integers where the positions fit.
moving_average_bounds <- function(n, M) {
  reach <- M - 1
  if (n + reach < .Machine$integer.max) {
    n <- as.integer(n)
    reach <- as.integer(reach)
  }
  i <- seq_len(n)
  first <- i - reach
  first[first < 1L] <- 1L
  last <- i + reach
  last[last > n] <- n
  list(first = first, last = last)
}

# The same as a matrix of two columns, as series_windows() gives them.
moving_average_windows <- function(n, M) {
  bounds <- moving_average_bounds(n, M)
  cbind(bounds$first, bounds$last)
}

# The windows of a candidate (its tolerance t and max_half_width M) for
# the score: the moving average's are known, the others are computed.
candidate_bounds <- function(x, t, M) {
  if (t >= 1) return(moving_average_bounds(length(x), M))
  windows <- series_windows(x, t, M)
  list(first = windows[, 1L], last = windows[, 2L])
}

# What every candidate's score reads from the series: the values minus
# their mean (`centred`), their cumulative sums `sums` = c(0,
# cumsum(centred)) and `upper` = cumsum(centred) (so that the sum of
# positions a to b is upper[b] - sums[a]), the size h of the neighbourhood
# left out and, when h > 0, that neighbourhood's first and last positions,
# sum and number of values as they are where no window cuts it short.
cv_context <- function(x, h) {
  centred <- x - mean(x)
  upper <- cumsum(centred)
  context <- list(centred = centred, sums = c(0, upper), upper = upper, h = h)
  context[c("feature_level", "noise_variance")] <- cv_noise(x)
  if (h > 0L) {
    n <- length(x)
    i <- seq_len(n)
    near_first <- pmax(1L, i - h)
    near_last <- pmin(n, i + h)
    context$near_first <- near_first
    context$near_last <- near_last
    context$near_sum <- upper[near_last] - context$sums[near_first]
    context$near_size <- near_last - near_first + 1L
  }
  context
}

# The mean squared error of predicting every value from its window, given
# by its first and last positions (`bounds`), with the neighbourhood of h
# values on each side left out. The sizes stay integers (exact, and R
# indexes faster with them); every prediction is formed from the same
# doubles in the same order whatever their type.
cv_score <- function(context, bounds) {
  centred <- context$centred
  sums <- context$sums
  h <- context$h
  n <- length(centred)
  first <- bounds$first
  last <- bounds$last
  size <- last - first + 1L
  total <- context$upper[last] - sums[first]
  alone_in_window <- which(size == 1L)
  if (h == 0L) {
    prediction <- (total - centred) / (size - 1L)
    alone <- alone_in_window
    if (length(alone)) {
      before <- alone - 1L
      before[before < 1L] <- 1L
      after <- alone + 1L
      after[after > n] <- n
      prediction[alone] <- (centred[before] + centred[after]) / 2
    }
    return(score_summary((centred - prediction)^2, size, alone_in_window,
                         context))
  }
  # The neighbourhood left out is that of the context except where the
  # window cuts it short: there it runs from pmax(first, i - h) to
  # pmin(last, i + h), computed anew.
  left_out_sum <- context$near_sum
  left_out <- context$near_size
  cut <- which(first > context$near_first | last < context$near_last)
  if (length(cut)) {
    out_first <- pmax(first[cut], context$near_first[cut])
    out_last <- pmin(last[cut], context$near_last[cut])
    left_out_sum[cut] <- context$upper[out_last] - sums[out_first]
    left_out[cut] <- out_last - out_first + 1L
  }
  prediction <- (total - left_out_sum) / (size - left_out)
  alone <- which(size <= left_out)
  if (length(alone)) {
    before <- pmax(1L, alone - h - 1L)
    after <- pmin(n, alone + h + 1L)
    prediction[alone] <- (centred[before] + centred[after]) / 2
  }
  score_summary((centred - prediction)^2, size, alone_in_window, context)
}

# The score (the mean squared prediction error) and the mean number of
# values averaged, which orders candidates by smoothness; the squared
# errors themselves and the positions of the features (below) as
# attributes, for the comparison with the best. The values kept alone, at
# positions `kept`, have their error from their neighbours' mean counted
# cv_kept_weight times (see above), except the features: a value kept
# alone whose departure from its neighbours' mean exceeds
# context$feature_level, one the noise cannot explain (cv_noise()). Kept,
# such a value is the signal plus its own noise, so predicting a new
# observation there costs about twice the noise variance, and that is its
# error. Scored by its neighbours' mean instead, a one-value peak costs
# as much kept as smeared, and the choice smears it (5.6 times the best
# MSE in hindsight on one-value peaks of 8 sd in N(0, 1) noise).
score_summary <- function(squared_errors, size, kept, context) {
  features <- kept[squared_errors[kept] > context$feature_level]
  squared_errors[kept] <- cv_kept_weight * squared_errors[kept]
  squared_errors[features] <- 2 * context$noise_variance
  structure(c(score = mean(squared_errors), mean_size = mean(size)),
            errors = squared_errors, features = features)
}

# The level beyond which a kept value's squared departure from its
# neighbours' mean counts as a feature, and the noise variance, as
# list(level, variance); level Inf where nothing counts as a feature.
# The departures measured are those of every value from the median of its
# two neighbours on each side (a median, so that a one-value peak does not
# displace its neighbours' departures); their scale `spread` is their MAD,
# and as the departure of white noise has variance 1.3 times the noise's
# (measured, 1e5 values), the noise variance is spread^2 / 1.3.
# A departure beyond cv_feature_sd spreads is a feature only where the
# noise has tails like a normal's: a departure of t(3) noise beyond it is
# an outlier, whose error kept is its own size, as the count-twice rule
# has it. The tails are normal-like when (a) the departures between 3 and
# cv_feature_sd spreads are no more than a normal's, at the 99% point of
# their Poisson count (features fall beyond that band, so a few peaks do
# not count; heavy tails fill it: 30 to 55 of 2000 values in t(3) noise,
# 3 to 8 for normal noise with 16 peaks); and (b) the mean square of the
# departures within cv_feature_sd spreads, in spreads, is within 1.5 of
# its standard errors (sqrt(4.5 / n), measured on white noise) of a
# normal's 1. Below about 370 values a normal series expects less than one
# departure in the band, so the count tells nothing (at 200 values 10 to
# 25% of the series of t(3) noise passed both tests, and keeping their
# outliers cost up to 50 times the best MSE); there short_tails_heavy()
# decides instead, and nothing counts as a feature unless some departure
# exceeds cv_feature_sd spreads: without one there is no peak to keep, and
# the candidates of low tolerance tried for peaks (cv_choose()) only add
# chances for the noise (on AR(1) noise of 200 values, 2.3 times the best
# MSE in hindsight with them, 2.1 without).
cv_noise <- function(x) {
  n <- length(x)
  if (n < 5L) return(list(Inf, 0))
  i <- 3:(n - 2L)
  # The median of four values is the mean of the two middle ones: the
  # larger of the two pairs' smaller values and the smaller of their
  # larger values.
  before_low <- pmin(x[i - 2L], x[i - 1L])
  before_high <- pmax(x[i - 2L], x[i - 1L])
  after_low <- pmin(x[i + 1L], x[i + 2L])
  after_high <- pmax(x[i + 1L], x[i + 2L])
  departure <- x[i] - (pmax(before_low, after_low) +
                         pmin(before_high, after_high)) / 2
  spread <- stats::mad(departure)
  if (!is.finite(spread) || spread == 0) return(list(Inf, 0))
  variance <- spread^2 / 1.3
  size <- abs(departure) / spread
  band <- sum(size > 3 & size <= cv_feature_sd)
  expected <- length(size) * 2 *
    (stats::pnorm(-3) - stats::pnorm(-cv_feature_sd))
  if (expected < 1) {
    if (!any(size > cv_feature_sd) || short_tails_heavy(size)) {
      return(list(Inf, variance))
    }
    return(list((cv_feature_sd * spread)^2, variance))
  }
  if (band > stats::qpois(0.99, expected)) return(list(Inf, variance))
  within <- size[size <= cv_feature_sd]
  if (mean(within^2) > 1 + 1.5 * sqrt(4.5 / length(size))) {
    return(list(Inf, variance))
  }
  list((cv_feature_sd * spread)^2, variance)
}
cv_feature_sd <- 4.5

# The largest tolerance, less a margin, at which every value that counts
# as a feature (a squared departure from its neighbours' mean beyond
# context$feature_level, as score_summary() judges a value kept alone) is
# kept alone (its window is the value alone, and no other window holds
# it); NA where no value counts. That is so when the windows of
# half-width 2 centred on p - 1, p and p + 1 all fail: their
# half-widths are then 1, no run of growing half-widths crosses p - 1 or
# p + 1 to reach p, and every wider window holding p holds one of those
# three windows (any run of three or more positions holding p does,
# clipped ones included), so it fails too. Their energies are the
# squared differences next to p: d[p - 2] + d[p - 1], d[p - 1] + d[p] and
# d[p] + d[p + 1] (a term beyond the ends left out), where d[k] is
# (x[k + 1] - x[k])^2. A window fails when its energy exceeds the
# tolerance times the total energy, so any tolerance below the smallest
# of them over the total keeps every feature alone; 1% below it covers
# the rounding of sum() against the native sum of the total energy.
# On the panel of bench/defaults.R at 200 values, over three sets of 20
# seeds, these candidates take the one-value peaks from 1.33-1.76 to
# 1.03-1.52 times the MSE of the best single setting in hindsight; no
# other row changes.
cv_keeping_tolerance <- function(x, context) {
  n <- length(x)
  centred <- context$centred
  i <- 2:(n - 1L)
  departure <- centred[i] - (centred[i - 1L] + centred[i + 1L]) / 2
  p <- i[departure^2 > context$feature_level]
  if (!length(p)) return(NA)
  d <- diff(x)^2
  before <- d[pmax(1L, p - 2L)]
  before[p == 2L] <- 0
  after <- d[pmin(n - 1L, p + 1L)]
  after[p == n - 1L] <- 0
  at_left <- before + d[p - 1L]
  at_value <- d[p - 1L] + d[p]
  at_right <- d[p] + after
  cv_keeping_margin * min(at_left, at_value, at_right) / sum(d)
}
cv_keeping_margin <- 0.99

# The tails test of short series, where the count above tells nothing:
# the kurtosis (the mean fourth power over the squared mean square, about
# zero) of the departures in spreads with the cv_short_trimmed largest left
# out, so that one or two peaks do not count, beyond a normal's 3. White
# noise with one peak of 8 sd gives 2.75 at the median of 200 values (3.23
# at the 95th percentile), t(3) noise 4.1 (3.06 at the 5th): 4% of the
# series of t(3) noise pass, 81% of those with a peak. On the panel of
# bench/defaults.R at 200 values this takes the one-value peaks from 5.6
# to 2.3 times the best MSE in hindsight (1.18 to 0.49 times the
# default's), other rows alike. Fewer than cv_short_least departures are
# too few to tell, and count as heavy.
short_tails_heavy <- function(size) {
  if (length(size) < cv_short_least) return(TRUE)
  kept <- sort(size, decreasing = TRUE)[-seq_len(cv_short_trimmed)]
  square <- mean(kept^2)
  mean(kept^4) / square^2 > cv_short_kurtosis
}
cv_short_trimmed <- 2L
cv_short_kurtosis <- 3
cv_short_least <- 100L

# The candidates' max_half_width: a geometric grid of ratio 2 from 2 to a
# quarter of the length (2 at least), as doubles.
cv_half_widths <- function(n) {
  top <- max(2, floor(n / 4))
  2^seq(1, max(1, floor(log2(top))))
}

# The choice for one series of finite values x (NA already removed).
# `tolerance` is "cv", NULL or a number and `max_half_width` "cv" or an
# integer. Returns the chosen tolerance and max_half_width, the scores of
# every candidate tried (a data frame), and the neighbourhood left out.
cv_choose <- function(x, tolerance, max_half_width) {
  n <- length(x)
  search_width <- identical(max_half_width, "cv")
  search_tolerance <- identical(tolerance, "cv")
  h <- cv_oscillation_limit(x, cv_neighbourhood(x))
  context <- cv_context(x, h)
  tried <- new.env()
  tried$rows <- list()
  tried$errors <- list()
  tried$features <- list()
  # The comparison with the best needs every candidate's errors; beyond
  # cv_paired_length values the scores' noise is small beside their
  # differences and the lowest score is taken as it is.
  keep_errors <- n <= cv_paired_length

  # factor NA stands for a fixed tolerance (NULL: the default, factor 1
  # then; a number: that number), Inf for the moving average.
  tolerance_of <- function(M, factor) {
    if (is.infinite(factor)) return(1)
    if (is.numeric(tolerance) && !search_tolerance) return(tolerance)
    min(1, factor * adaptive_tolerance(n, M))
  }
  score <- function(M, factor) {
    M <- as.integer(min(M, n + 2))
    key <- paste(M, factor)
    if (!is.null(tried$rows[[key]])) return(tried$rows[[key]][["score"]])
    t <- tolerance_of(M, factor)
    s <- cv_score(context, candidate_bounds(x, t, M))
    tried$rows[[key]] <- c(max_half_width = M, factor = factor,
                           tolerance = t, score = s[["score"]],
                           mean_size = s[["mean_size"]])
    if (keep_errors) {
      tried$errors[[key]] <- attr(s, "errors")
      tried$features[[key]] <- attr(s, "features")
    }
    s[["score"]]
  }

  widths <- if (search_width) cv_half_widths(n) else max_half_width
  factors <- if (search_tolerance) {
    c(cv_factors, Inf)
  } else if (is.null(tolerance)) 1 else NA
  # The widths in increasing order, stopping after two in a row whose
  # every score exceeds the lowest so far by more than cv_stop_margin of
  # it: the score is the noise variance plus the error of the fit, so
  # such a margin is an error far above the best one, and it only grows
  # with the width beyond the best (the bias of a wider window). This saves
  # the widest, most costly candidates of long series.
  lowest <- Inf
  worse_in_a_row <- 0
  for (M in widths) {
    scores <- vapply(factors, function(f) score(M, f), 0)
    lowest <- min(lowest, scores)
    worse_in_a_row <- if (all(scores > lowest * (1 + cv_stop_margin))) {
      worse_in_a_row + 1
    } else 0
    if (worse_in_a_row == 2) break
  }
  # A quarter of the default tolerance at the best width and at 2 and 4
  # times it: the tolerances that keep one-value peaks lie on a ridge along
  # which the width grows as the factor falls (the tolerance itself about
  # constant), beyond the reach of the refinement below (at n = 2000 the
  # best in hindsight on the panel's peaks is M = 16 and a quarter of the
  # default, the best of the grid M = 4 to 8 and the default). Trying the
  # quarter at every width of the grid chose as well but cost 2.5 times as
  # much (its windows cost 6 times those of the default tolerance at 1e6).
  # Where nothing counts as a feature (heavy tails, no large departure of a
  # short series) there is no peak to keep, and these candidates only add
  # chances for the noise:
  # on AR(1) noise of 200 values they were picked now and then, at 10 to
  # 17 times the best MSE in hindsight.
  if (n >= 8 && search_tolerance && is.finite(context$feature_level)) {
    best <- cv_best(tried)
    low_widths <- if (search_width) {
      unique(pmin(max(2, floor(n / 4)), best$max_half_width * c(1, 2, 4)))
    } else max_half_width
    for (M in low_widths) score(M, cv_low_factor)
    # On short series a quarter of the default at these widths often lets
    # a peak of 5 to 6 noise sd into the windows of its neighbours; the
    # largest tolerance that keeps every feature alone is tried at every
    # width of the grid (see cv_keeping_tolerance()).
    keeping <- if (n < cv_short_length) {
      cv_keeping_tolerance(x, context)
    } else NA
    if (!is.na(keeping)) {
      keep_widths <- if (search_width) widths else max_half_width
      for (M in keep_widths) score(M, keeping / adaptive_tolerance(n, M))
    }
  }
  if (n >= 8) {
    best <- cv_best(tried)
    near_widths <- if (search_width) {
      unique(pmax(2, round(best$max_half_width * cv_refine_ratio^c(-1, 1))))
    } else max_half_width
    near_factors <- if (!search_tolerance) {
      best$factor
    } else if (is.finite(best$factor)) {
      best$factor * cv_refine_ratio^(-2:2)
    } else c(2, Inf)
    for (M in near_widths) for (f in near_factors) score(M, f)
  }
  best <- cv_best(tried, final = TRUE)
  curve <- tried_table(tried)
  curve <- curve[order(curve$factor, curve$max_half_width), ]
  rownames(curve) <- NULL
  chosen_tolerance <- if (!search_tolerance && is.null(tolerance)) {
    NULL
  } else best$tolerance
  # A given max_half_width is returned as given, even where the search
  # used it capped at n + 2 (which smooths alike).
  chosen_width <- if (search_width) best$max_half_width else max_half_width
  list(tolerance = chosen_tolerance, max_half_width = chosen_width,
       curve = curve, neighbourhood = h)
}

# The candidate chosen: the smoothest (the most values averaged on
# average) of those whose score exceeds the lowest by at most
# cv_standard_errors standard errors of the difference (the paired
# differences of the squared errors, value by value). The score of an
# adaptive candidate is biased down, and more so the narrower its windows:
# a window passes when the values in it agree, which makes the value left
# out easy to predict from the others. On short series that bias, and the
# noise of the scores, pick windows of a few values now and then on smooth
# signals; preferring the smoother of the candidates that the scores
# cannot tell apart removes most of those picks. Ties go to the wider
# window, then to the larger tolerance. (Preferring the widest window with
# the lowest tolerance instead keeps the windows off a lone jump of about
# 6 noise standard deviations more often, but keeps the outliers of
# heavy-tailed noise too: 4 times the best MSE in t(3) noise, against 1.1.)
# The margin is one standard error below cv_short_length values and three
# quarters of one beyond: on the panel of bench/defaults.R, at 500 to 2000
# values, three quarters chose as well or better on every kind of series
# (and kept the windows off a lone jump of 10 sd), while at 200 values it
# chose worse on jumps and heavy tails; at 1e5 the two choose alike.
# The features (see score_summary()) are left out of the standard error:
# the error of a one-value peak kept or smeared differs by the peak's
# square, one value that would make the scores of a short series
# indistinguishable, and that difference is not the noise of the score.
# Below cv_short_length values two changes steady the choice, whose misses
# at 200 values came from its varying between seeds: the lowest is found
# on the scores averaged with their neighbours in width
# (cv_neighbour_scores()), and the final choice is not the smoothest but
# the candidate of mean window size nearest the geometric mean of the
# smoothest's and the lowest's that no smoother candidate scores as well
# as. On the panel of bench/defaults.R at 200 values, over three sets of
# 20 seeds, this brought the MSE against the best in hindsight from
# 1.42-1.47 to 1.20-1.34 on the slow sine, 1.31-1.70 to 1.24-1.53 with
# noise sd rising from 1 to 5, 1.36-1.38 to 1.25-1.39 in t(3) noise and
# 1.28-1.61 to 1.15-1.26 on jumps in AR(1) noise, at the cost of 1.08-1.18
# to 1.14-1.27 on jumps in white noise.
# `final` is TRUE for the choice returned, FALSE for the search's
# intermediate choices, which keep the smoothest.
cv_standard_errors <- function(n) if (n < cv_short_length) 1 else 0.75
cv_short_length <- 500
cv_paired_length <- 2e5

# The candidates tried, one row each in the order tried, as a data frame.
# Each is kept as a plain vector while searching: a data frame per
# candidate, bound anew at every comparison, cost more than the scores
# of series of 1e4 values.
tried_table <- function(tried) {
  rows <- matrix(unlist(tried$rows, use.names = FALSE), ncol = 5L,
                 byrow = TRUE, dimnames = list(NULL, names(tried$rows[[1L]])))
  table <- as.data.frame(rows)
  table$max_half_width <- as.integer(table$max_half_width)
  table
}

cv_best <- function(tried, final = FALSE) {
  table <- tried_table(tried)
  table$key <- names(tried$rows)
  short <- length(tried$errors) &&
    length(tried$errors[[1L]]) < cv_short_length
  lowest <- which.min(if (short) cv_neighbour_scores(table) else
                        table$score)
  if (length(tried$errors)) {
    best_errors <- tried$errors[[table$key[lowest]]]
    n <- length(best_errors)
    margin <- cv_standard_errors(n)
    within <- vapply(seq_len(nrow(table)), function(k) {
      d <- tried$errors[[table$key[k]]] - best_errors
      features <- union(tried$features[[table$key[k]]],
                        tried$features[[table$key[lowest]]])
      noisy <- if (length(features)) d[-features] else d
      mean(d) <= margin * stats::sd(noisy) / sqrt(n)
    }, TRUE)
    within[lowest] <- TRUE
  } else {
    within <- table$score == table$score[lowest]
  }
  lowest_size <- table$mean_size[lowest]
  scores <- table[c("score", "mean_size")]
  table <- table[within, ]
  table <- table[order(-table$mean_size, -table$max_half_width,
                       -table$tolerance), ]
  if (short && final) {
    # Between the smoothest and the lowest: the candidate whose mean window
    # size is nearest, on a log scale, to the geometric mean of theirs
    # (order() is stable, so ties keep the smoother first), among those
    # that every smoother candidate scores worse than: a smoother fit that
    # predicted as well would be the better choice.
    middle <- (log(table$mean_size[1L]) + log(lowest_size)) / 2
    beaten <- vapply(seq_len(nrow(table)), function(k) {
      any(scores$score[scores$mean_size > table$mean_size[k]] <=
            table$score[k])
    }, TRUE)
    beaten[1L] <- FALSE
    table <- table[!beaten, ]
    table <- table[order(abs(log(table$mean_size) - middle)), ]
  }
  table$key <- NULL
  table[1L, ]
}

# The scores with which a short series' lowest candidate is found: each
# candidate's score averaged with those of its two neighbours in width at
# the same tolerance factor (the mean of their squared errors, value by
# value, which is the mean of the three scores); the narrowest and the
# widest of a factor keep their own, as an average with one neighbour
# would pull an end of the curve toward its inner side.
cv_neighbour_scores <- function(table) {
  scores <- table$score
  for (factor in unique(table$factor)) {
    same <- which(table$factor %in% factor)
    same <- same[order(table$max_half_width[same])]
    inner <- seq_along(same)[-c(1L, length(same))]
    for (j in inner) {
      scores[same[j]] <- mean(table$score[same[j + (-1L:1L)]])
    }
  }
  scores
}

# What a series with no usable score gets: the default M of 10 (or the
# given one) and the default tolerance (or the given one). The ordinary
# path then warns about its missing or infinite values.
cv_fallback <- function(tolerance, max_half_width) {
  M <- if (identical(max_half_width, "cv")) 10L else max_half_width
  list(tolerance = if (identical(tolerance, "cv")) NULL else tolerance,
       max_half_width = M, curve = NULL, neighbourhood = NA_integer_)
}

# The choice for one column of values (NA kept in place), with na.rm as
# the caller gives it.
cv_column_choice <- function(column, tolerance, max_half_width, na.rm) {
  kept <- if (na.rm) column[!is.na(column)] else column
  if (length(kept) < 2L || !all(is.finite(kept))) {
    return(cv_fallback(tolerance, max_half_width))
  }
  cv_choose(kept, tolerance, max_half_width)
}

# The numeric tolerance that a choice stands for in a series of n values.
chosen_tolerance <- function(choice, n) {
  if (is.null(choice$tolerance)) {
    adaptive_tolerance(n, choice$max_half_width)
  } else choice$tolerance
}

# vdpg() and vdpg_windows() with "cv" for either argument. Each column is
# chosen for on its own, and its result is that of the exported function
# called with the chosen numbers; the chosen numbers are attached as the
# attributes "tolerance" and "max_half_width" (one value per column).
cv_smooth <- function(call, x, tolerance, max_half_width, na.rm,
                      windows = FALSE) {
  run <- if (windows) vdpg_windows else vdpg
  # The values of x as the package reads them, and the shape of its
  # result: with a half-width of 1 every window is the value alone. This
  # checks x first, as the ordinary call does.
  template <- relay(vdpg(x, tolerance = 1, max_half_width = 1, na.rm = na.rm),
                    call)$value
  tolerance <- cv_tolerance_argument(tolerance, call)
  max_half_width <- cv_half_width_argument(max_half_width, call)
  values <- template
  attributes(values) <- NULL
  d <- dim(template)
  nr <- if (length(d)) d[1L] else length(values)
  nc <- if (length(d)) prod(d[-1L]) else 1
  if (nr == 0 || nc == 0) {
    return(relay(run(x, 1, 1, na.rm), call)$value)
  }
  columns <- lapply(seq_len(nc), function(j) {
    column <- values[(j - 1) * nr + seq_len(nr)]
    choice <- cv_column_choice(column, tolerance, max_half_width, na.rm)
    n <- if (na.rm) sum(!is.na(column)) else length(column)
    choice$tolerance <- chosen_tolerance(choice, n)
    input <- if (nc == 1) x else column
    result <- relay(run(input, choice$tolerance, choice$max_half_width,
                        na.rm), call)
    list(choice = choice, result = result$value, warnings = result$warnings)
  })
  for (message in unique(unlist(lapply(columns, `[[`, "warnings")))) {
    warn_in(call, message)
  }
  if (nc == 1) {
    result <- columns[[1L]]$result
  } else if (windows) {
    result <- relay(vdpg_windows(x, 1, 1, na.rm), call)$value
    for (j in seq_len(nc)) result[, , j] <- columns[[j]]$result
  } else {
    result <- numeric(length(values))
    for (j in seq_len(nc)) {
      result[(j - 1) * nr + seq_len(nr)] <- columns[[j]]$result
    }
    attributes(result) <- attributes(template)
  }
  attr(result, "tolerance") <- vapply(columns, function(column) {
    as.double(column$choice$tolerance)
  }, 0)
  attr(result, "max_half_width") <- vapply(columns, function(column) {
    as.integer(column$choice$max_half_width)
  }, 0L)
  result
}

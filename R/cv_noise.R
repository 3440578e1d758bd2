# The noise model: a robust scale of the noise from the differences of
# the values, and its correlation from the residuals of a fit.
#
# The scale: the median absolute deviation of the first differences (from
# their median) times 1.4826 / sqrt(2), which estimates the noise sd under
# Gaussian white noise whatever the signal does at a few jumps or peaks,
# and whatever an outlier does (it moves two differences). Where more than
# half of the differences are equal (counts, ticks) that deviation is 0
# and the root mean square of the differences over sqrt(2) is used.
#
# The correlation: a signal with jumps or curvature makes the raw
# differences look correlated, so the correlation is read instead from
# the residuals of pilot fits whose threshold the noise sets
# (pilot_correlation()), and the block left out on each side follows from
# it (noise_block()). The powers of rho are formed by multiplication
# (exact IEEE operations), not by log(), whose last bit differs between
# platforms.

cv_noise_scale <- function(frame) {
  cut <- frame_cut(frame, 2L)
  y <- cut$values
  d <- y[-1L] - y[-length(y)]
  if (cut$columns > 1L) d <- d[-(seq_len(cut$columns - 1L) * cut$rows)]
  robust_difference_sd(d)
}

robust_difference_sd <- function(d) {
  if (!length(d)) return(NA_real_)
  spread <- fixed_median(abs(d - fixed_median(d)))
  if (spread > 0) return(1.482602218505602 * spread / sqrt(2))
  sqrt(fixed_mean(d * d) / 2)
}

# The noise's own sd where it is read as correlated (a block of at least
# one): the differences' scale s estimates sqrt(Var(e_i - e_{i-1}) / 2),
# which is sigma sqrt(1 - rho) for AR(1) noise of sd sigma, while a value
# held out carries the whole sigma^2 of its noise; the score's loss and
# its estimate for values nothing validates (cv_score.R) are in units of
# that sigma. Where no block is read, s itself. (sqrt() is correctly
# rounded: the same bits everywhere.)
marginal_noise_sd <- function(noise_sd, rho, block) {
  if (block > 0L) noise_sd / sqrt(1 - rho) else noise_sd
}

# The noise's correlation, from the residuals r = y - W y of pilot fits
# W, the default smoother at the half-widths cv_pilot_half_widths with a
# threshold set by the noise (pilot_tolerance()). Where a pilot's window
# at i is the full centred window of L = 2M - 1 values,
# r_i = e_i - (e_{i-M+1} + ... + e_{i+M-1}) / L for noise e, so that
# under AR(1) noise of coefficient phi the lag-s correlation of residuals
# with full windows is a known function c_s(phi) (averaged_correlation()):
# c_s(0) is what the averaging alone gives white noise, and c_1 rises
# with phi. phi is estimated at lag 1, as the phi at which c_1(phi)
# equals the correlation observed over those pairs (by bisection; 0 where
# the observed is at most c_1(0)): the lag-one correlation is the one
# that makes leaving one value out fail, whatever the noise's model
# beyond it (ARMA noise correlated at lag one and not at lag two needs a
# block as AR(1) noise does).
#
# Signal left in a pilot's residuals reads as correlated noise, and more
# of it is left by a wider pilot, while the noise's own correlation is
# the same through any pilot: rho is the smallest of the pilots'
# estimates. Residuals are clipped at cv_residual_clip noise sd so that
# one outlier cannot move them.
pilot_correlation <- function(frame, n, noise_sd) {
  readings <- lapply(cv_pilot_half_widths, function(M) {
    pilot_reading(frame, n, noise_sd, M)
  })
  rho <- vapply(readings, `[[`, 0, "rho")
  widest <- readings[[which.max(cv_pilot_half_widths)]]
  widest$rho <- min(rho)
  widest
}

# The pilot's threshold: the default tolerance, times the share of the
# series' difference energy E that noise of the robust scale s accounts
# for, 2 (n - 1) s^2 / E, where that is below 1. The default threshold
# is a share of E; a strong signal (jumps, steep curves) dominates E, and
# the windows would then not narrow at the signal's features, whose
# differences would stay in the residuals as correlation. With the
# threshold set by the noise the pilot narrows wherever the values depart
# by more than the noise explains; on noise alone it is the default.
pilot_tolerance <- function(frame, n, noise_sd, M) {
  default_tolerance(n, M) * noise_share(frame, n, noise_sd)
}

# The share 2 (n - 1) s^2 / E of the series' difference energy E that
# noise of the robust scale s accounts for, at most 1 (the default
# threshold is a share of E, and where a strong signal dominates E only
# this share of it is the noise's).
noise_share <- function(frame, n, noise_sd) {
  noise_energy <- 2 * (n - 1) * noise_sd * noise_sd
  if (noise_energy < frame$energy) noise_energy / frame$energy else 1
}

# A pilot's reading: rho from its lag-one correlation, the number of
# residuals with full windows, and lag(s), the correlation observed at lag
# s (NA where fewer than two pairs have it). The block reads further lags
# only as far as it reaches (noise_block()), each as it is needed: they
# are the same numbers however many are read.
pilot_reading <- function(frame, n, noise_sd, M) {
  none <- list(rho = 0, pairs = 0L, lag = function(s) NA_real_)
  cut <- frame_cut(frame, M)
  w <- cut_windows(cut, pilot_tolerance(frame, n, noise_sd, M), M)
  i <- cut$scored
  m <- length(i)
  L <- 2L * M - 1L
  if (m < 4L || !(noise_sd > 0)) return(none)
  centred <- w$first == i - (M - 1L) & w$last == i + (M - 1L)
  size <- w$last - w$first + 1L
  fit <- (cut$prefix[w$last + 1L] - cut$prefix[w$first]) / size
  r <- cut$values[i] - fit
  limit <- cv_residual_clip * noise_sd
  r <- pmin(pmax(r, -limit), limit)
  # (Each lag's correlation is kept once found: the turn's test and the
  # cycle's read the same lags.)
  known <- new.env(parent = emptyenv())
  lag <- function(s) {
    key <- as.character(s)
    if (is.null(known[[key]])) assign(key, lag_correlation(s), envir = known)
    known[[key]]
  }
  lag_correlation <- function(s) {
    if (s >= m) return(NA_real_)
    later <- seq_len(m - s) + s
    pair <- which(centred[seq_len(m - s)] & centred[later] &
                    i[later] == i[seq_len(m - s)] + s)
    if (length(pair) < 2L) return(NA_real_)
    a <- r[pair]
    b <- r[pair + s]
    energy <- fixed_sum(a * a) / 2 + fixed_sum(b * b) / 2
    if (!(energy > 0)) return(NA_real_)
    fixed_sum(a * b) / energy
  }
  first <- lag(1L)
  if (is.na(first)) return(none)
  list(rho = ar1_coefficient(first, 1L, L), pairs = sum(centred),
       lag = lag, width = L)
}

# The phi whose c_s(phi) is `observed`, by bisection on (0, cv_largest_rho).
ar1_coefficient <- function(observed, s, L) {
  low <- 0
  high <- cv_largest_rho
  if (!(observed > averaged_correlation(low, L, s))) return(0)
  if (observed >= averaged_correlation(high, L, s)) return(high)
  for (step in 1:40) {
    middle <- (low + high) / 2
    if (averaged_correlation(middle, L, s) < observed) low <- middle else
      high <- middle
  }
  (low + high) / 2
}

# Whether the residuals' correlations, over the lags observed, fall below
# minus half the lag-one correlation and later rise again above half of
# it: a cycle that recurs (a season), which noise, whose correlation
# decays even where it oscillates (ARMA), does not make.
recurring_cycle <- function(seen) {
  half <- seen[1L] / 2
  low <- which(seen < -half)
  if (!length(low)) return(FALSE)
  later <- seen[seq_along(seen) > low[1L]]
  any(!is.na(later) & later > half)
}

# c_s(phi): the lag-s correlation of r_i = e_i minus the mean of the L
# values centred on i, for AR(1) noise e of unit variance and coefficient
# phi (autocovariance g(d) = phi^|d|). With the window's offsets -K..K
# (L = 2K + 1):
#   Cov(r_i, r_{i+s}) = g(s) - 2 S_s / L + D_s / L^2,
# S_s the sum of g over the offsets s - K .. s + K (each term meets the
# other's window, and by symmetry the two such sums are equal), D_s the
# sum of g(d) over the pairs of the two windows, L - |d - s| pairs at
# distance d. The powers of phi are formed by repeated multiplication
# (exact IEEE operations).
averaged_correlation <- function(phi, L, s = 1L) {
  K <- (L - 1L) %/% 2L
  top <- L + s
  powers <- numeric(top + 1L)
  powers[1L] <- 1
  for (k in seq_len(top)) powers[k + 1L] <- powers[k] * phi
  g <- function(d) powers[abs(d) + 1L]
  covariance <- function(s) {
    offsets <- (s - K):(s + K)
    distances <- (s - L + 1L):(s + L - 1L)
    pairs <- L - abs(distances - s)
    g(s) - 2 * fixed_sum(g(offsets)) / L +
      fixed_sum(pairs * g(distances)) / (L * L)
  }
  covariance(s) / covariance(0L)
}

# The block left out on each side: none where rho does not exceed the
# level white noise reaches by chance, max(cv_block_level, cv_block_z /
# sqrt(pairs)) (continuous in the number of pairs); otherwise the
# smallest h whose values beyond it carry a total correlation with the
# value left out of at most cv_block_left: for AR(1) noise the sum of
# rho^k over k > h, rho^(h + 1) / (1 - rho) (a window averages many of
# those values, so it is their sum that biases the score, not the
# largest), at most cv_block_most.
#
# Noise of positive AR(1) correlation cannot make values far apart
# disagree more than c_k(rho) says; a season or a cycle left in the
# residuals does. Where the correlation observed at a lag k up to
# 2 (h + 1) falls below c_k(rho) by more than that level, the series turns
# against itself within the block's reach, and h is lowered to
# floor(k / 2) - 1 for the first such k (the values predicting a value
# then lie within half the distance at which the series turns), but not
# below 1: the lag-one correlation is there, and it alone makes leaving
# one value out choose windows that follow the noise.
noise_block <- function(correlation) {
  rho <- correlation$rho
  level <- max(cv_block_level, cv_block_z / sqrt(max(1, correlation$pairs)))
  if (!(rho > level)) return(0L)
  power <- rho
  h <- 0L
  while (power > cv_block_left * (1 - rho) && h < cv_block_most) {
    power <- power * rho
    h <- h + 1L
  }
  for (k in seq_len(2L * (h + 1L))) {
    seen <- correlation$lag(k)
    if (!is.na(seen) &&
        seen < averaged_correlation(rho, correlation$width, k) - level) {
      # Every lag the block may reach (cv_block_most), for the cycle.
      all_lags <- vapply(seq_len(2L * (cv_block_most + 1L)), correlation$lag, 0)
      lowest <- if (recurring_cycle(all_lags)) 0L else 1L
      return(as.integer(max(lowest, min(h, k %/% 2L - 1L))))
    }
  }
  h
}

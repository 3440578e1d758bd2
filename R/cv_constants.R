# The tuning constants of the data-driven choice (tolerance = "cv",
# max_half_width = "cv"), each with what fixed it. The panel is that of
# bench/panel.R; every accuracy figure below is from its tuning half at
# n = 100, 500 and 5000, printed by
#
#   Rscript bench/cv_scores.R --half=tuning --n=100,500,5000 \
#     --set='cv_huber = 2'
#
# (--set runs the panel with a constant changed; the figures are the
# medians over rows of "cv"'s MSE over the best single setting in
# hindsight, at the three lengths, each measured against the other
# constants as they stood at that step of the tuning, in the order of this
# file from the noise model down; with every constant as below the tuning
# half gives 1.47, 1.21, 1.05 and 1.10 at 1e5). The costs are printed by
# Rscript bench/cv_speed.R.

# Series shorter than this fall back to the defaults: with fewer values a
# window of a few values spans a large part of the series.
cv_shortest <- 8L

# The scoring frame (cv_frame.R): at most this many values scored, in
# this many stretches. A bound on cost, and it costs accuracy on long
# series with rare features. At 1e5 values the tuning half's median is
# 1.10 times the best and decays (four jumps in 1e5 values, none in a
# stretch on most seeds) 7.25 times the best and 2.18 times the default;
# scored whole (--n=1e5 --set='cv_scored_values = 2^17') 1.01, decays
# 1.00, no row above 1.01 times the default, but a sine in white noise
# then takes 0.94 s against 0.21 s (1570 default calls against 343), and
# at 1e6 values 2^15 scored values take 81 default calls against 36 (over
# the bound of 50). Measured and dropped (tuning half at 1e5, 3 seeds a
# row, so each row moves with the stretches' placement):
#   - more, shorter stretches (--set='cv_stretches = 64L'): 16, 24, 32,
#     48, 64 give medians 1.07, 1.06, 1.07, 1.06, 1.05 and worst rows
#     5.8 to 19 (12 stretches: blocks 44 times the best, its windows
#     across every jump); 64 doubles the cost at 1e6 (white noise 80
#     default calls against 46; bench/cv_speed.R --n=1e6);
#   - a stratified sample, the 4 blocks of 1024 values of largest
#     difference energy taken whole and 4 spread over the rest, errors
#     weighted by the blocks each stands for: median 1.21, decays 11.6
#     (the rough blocks hold a jump but not the 2M values beside it that
#     a wide window smears, which the spread blocks rarely reach; windows
#     of 1448 to 5368 values won); 2 and 6, 1.27; 0 and 8 (the eight
#     spread over that grid of blocks, not placed as the stretches are),
#     1.11 with blocks 75 times the best.
cv_scored_values <- 2^13
cv_stretches <- 8L
# The series' difference energy is summed this many chunks of
# cv_scored_values differences at a time (cv_frame.R): a temporary of 1 MB.
# Cost alone (the same bits at any number).
cv_chunks_at_once <- 16L

# The widest half-width tried (cv_candidates.R): the final smoothing at M
# costs n (2M - 1) additions; M is held to 2^30 additions, or to 256
# where that allows less. At 1e6 values the whole choice then costs 1.4
# to 34 default calls, the final smoothing at most 9.3 of them; with 2^29,
# 1.6 to 29 (white noise at 1e5 values 14.05 times the best in hindsight
# against 6.32, the tuning half's medians unchanged); with 2^31, up to 50
# (bench/cv_speed.R --n=1e6 --set='cv_smoothing_additions = 2^31').
cv_smoothing_additions <- 2^30
cv_widest_half_width <- 256L
# And at most this share of the series: a window reaching past half of it
# is no longer local (the hindsight grid of bench/panel.R stops there too).
cv_widest_share <- 1 / 4

# Tolerance factors of the default tried at every width of the grid (Inf:
# the moving average). With 2 as well, medians 1.60, 1.30, 1.05 against
# 1.69, 1.32, 1.06, at a fifth more cost (then over the 50 default calls
# at 1e6 values on some series: bench/cv_speed.R).
cv_tolerance_factors <- c(1 / 4, 1 / 2, 1, Inf)
# Below 1 / 4, halvings down to the noise's share of the difference energy
# (cv_candidates.R), at most this many finite factors: medians 1.50, 1.23,
# 1.06, 1.13 at 100, 500, 5000, 1e5 against 1.60, 1.23, 1.06, 1.13
# without (blocks at signal-to-noise 7 at 100 values 1.23 times the best
# against 1.85, blocks in AR(1) noise of 0.3 1.01 against 1.80, blocks
# with missing values 1.40 against 2.39; no row worse by more than 8%);
# 8 gives the same figures (--set='cv_tolerance_rungs = 8L').
cv_tolerance_rungs <- 5L
# The refinement's ratio of half-widths around the lowest of the grid
# (the grid's own ratio is 2): one step each way.
cv_refine_ratio <- sqrt(2)

# Noise model (cv_noise.R). Two pilots, the default smoother at M = 4 and
# M = 10 with the threshold set by the noise, rho the smaller of their
# lag-one readings. Against the model as it stood before (one pilot at
# M = 10 with the default threshold, the smaller of the lag-one and
# lag-two readings, the block by rho^(h + 1) <= 0.2 up to 12, lowered
# to floor(k / 2) - 1 at a turn), medians 1.78, 1.39, 1.06 and worst
# rows 51.9, 45.8, 4.75 at 100, 500 and 5000 values; one change at a
# time, in this order (each with those before it):
#   two pilots (c(4L, 10L)): medians 1.64, 1.27, 1.06, worst 51.9, 21.5;
#     c(3L, 10L) 1.62, 1.26; c(5L, 10L) 1.72, 1.26; c(4L, 14L) 1.67, 1.27;
#   the lag-one reading alone, and a turn lowering the block to no less
#     than 1 unless the correlation recurs (recurring_cycle()): 1.61,
#     1.27, 1.06 (jumps in AR(1) noise of 0.5 at 100 values 2.88 times the
#     best against 4.46; the season 1.30 against 1.39 at 500);
#   the block by the tail sum, rho^(h + 1) / (1 - rho) <= 0.2, up to 20:
#     1.61, 1.24, 1.06 (sine in AR(1) noise of 0.8 at 5000 values 1.63
#     times the best against 2.47; up to 12: 1.93);
#   the pilots' threshold set by the noise: 1.60, 1.23, 1.06, worst rows
#     38.0, 6.99, 4.75 (blocks at signal-to-noise 7 at 100 values 1.85
#     times the best against 60);
# and the recurring cycle, measured last (bench/cv_real.R, held-out
# values of real series): nottem 1.45 against 2.40 and sunspot.year 1.73
# against 2.59 times the raw data's error, the tuning half unchanged.
# With the threshold relative to the noise, the single pilot at M = 10
# gives 1.77, 1.29, 1.07; the lag-two reading as well, 1.56, 1.22, 1.06
# but jumps in AR(1) noise of 0.5 at 100 values 1.78 times the default;
# no floor of 1, worst rows against the default 1.39 and 1.51 at 100 and
# 500 against 1.31 and 1.33. (--set='cv_pilot_half_widths = 10L' etc.)
# Then, scoring in units of the noise's own sd where a block is read
# (marginal_noise_sd(), measured after the tolerance rungs below): medians
# 1.47, 1.21, 1.05, 1.10 at 100, 500, 5000, 1e5 against 1.50, 1.23,
# 1.06, 1.13 (sine in AR(1) noise of 0.8 at 500 values 2.02 times the
# best against 2.64, at 5000 1.04 against 1.63; jumps in AR(1) noise of
# 0.5 at 500 1.27 against 1.93; the doppler at signal-to-noise 15 and 100
# values, read as strongly correlated, 55 against 38 and still 0.82 of
# the default's error). Re-reading the correlation through pilots set by
# that sd gave 1.49, 1.21, 1.05, 1.10 and the doppler at 500 9.7
# against 7.0. Last, the lag-one correlation as the median of its
# readings over 4, 8 or 16 stretches of the residuals (so that signal left
# in one part of the series could not move it): 1.47 to 1.51, 1.23 to
# 1.27, 1.05 to 1.06, 1.11, the doppler better at 500 values (under 5.2
# against 7.0) and worse at 100 (48 to 69 against 55): dropped.
cv_residual_clip <- 4
cv_pilot_half_widths <- c(4L, 10L)
cv_largest_rho <- 0.98
# The block: correlation above max(0.1, 2 / sqrt(pairs)) counts; the
# block then leaves out the values whose total correlation beyond it
# would exceed 0.2, up to 20 on each side (see above).
cv_block_level <- 0.1
cv_block_z <- 2
cv_block_left <- 0.2
cv_block_most <- 20L

# The score (cv_score.R): Huber's loss beyond 3 noise sd. With squared
# errors throughout (Inf) the medians were 1.74, 1.42, 1.19 and sine in
# t(3) noise 5.6 times the best at 5000 values (one value of the tail
# kept alone); at 2, 1.53, 1.37, 1.19.
cv_huber <- 3
# Measured and dropped (tuning half, medians at 100, 500, 5000 against
# 1.47, 1.21, 1.05):
#   - windows found without the values they predict (the values of one
#     fold in 5 or 8 replaced by a neighbour or by the midpoint of two
#     before the window search, the fold's errors from those windows):
#     1.43 to 1.53, 1.20 to 1.26, 1.04 to 1.06; noise and smooth rows gain
#     (white noise at 100 values 1.31 to 1.47 times the best against 1.71)
#     but blocks at 100 values lose 6 to 9 times (1.28 to 8.4 and more): a
#     value's own departure is what places a window's edge at a jump;
#   - Huber's loss for the values nothing validates as well (against
#     1.50, 1.23, 1.06 before the noise's own sd): 1.55, 1.32, 1.06,
#     heavy tails 4 to 5 times worse from 500 values (their outliers kept
#     alone);
#   - a Mallows-type score, (x_i - fit_i)^2 (Huber's beyond 3 sd) plus
#     2 s^2 / L_i for a window of L_i values, where no block is read:
#     2.06, 2.25, 2.45, with 7 to 10 rows worse than 1.1 times the
#     default (sine in t(3) noise 30 to 45 times the best): it counts a
#     window's 1 / L_i as if the window were fixed, and a window that its
#     own value placed fits that value's noise;
#   - the same score with generalized degrees of freedom (Ye's, from 10
#     or 20 perturbations of every value by +-0.5 or 1 s, the slope of
#     the fit on them), so that a window's dependence on its own value is
#     counted: 1.46 to 1.49, 1.22 to 1.27, 1.05 to 1.06, no better than
#     the cross-validation, and sine in t(3) noise 19 to 33 times the best
#     (an outlier kept alone costs only its 2 s^2 of freedom);
#   - windows found with the value replaced by its prediction from the
#     candidate's first windows (one fold in 5 or 10 at a time, so that
#     the window's edge stays where the value put it but its noise does
#     not place it): 1.43 to 1.45, 1.23, 1.07 to 1.09; white noise at 100
#     values 1.30 against 1.71 and jumps 1.20 to 1.28 against 1.78, but
#     heavy tails at 100 values 5.58 against 1.12 and the doppler at 5000
#     1.22 to 2.12 against 1.00, at 5 to 10 times the scoring's cost;
#     with the values that the first windows keep alone scored as before
#     (so that keeping an outlier alone still costs its departure), 4 to
#     20 folds give 1.29 to 1.45, 1.16 to 1.20, 1.05 to 1.09 and at 1e5
#     1.11 to 1.24 against 1.10 (decays and bumps there up to 3.8 times
#     the default), the medians moving by 0.1 with the number of folds,
#     at twice the cost at 1e6 values (82 default calls; bench/cv_speed.R
#     --n=1e6);
#   - the default (M = 10, factor 1) as a candidate, chosen wherever it is
#     within one standard error of the lowest: 1.50, 1.26, 1.06, 1.10;
#   - a block of at least one value on each side under white noise too
#     (so that the neighbours whose differences placed the window are not
#     the ones predicting): 1.47, 1.18, 1.05, 1.11, bumps at 500 values
#     9.3 times the best against 3.6;
#   - the noise's scale from second differences (against 1.60, 1.23,
#     1.06 before the lower tolerance rungs): 1.60, 1.26, 1.06 and the
#     doppler at 100 values 83 times the best (the block read larger);
#     the smaller of the first and second differences' scales (against
#     1.47, 1.21, 1.05, 1.10 now): 1.54, 1.26, 1.06, 1.13, the doppler
#     60 times the best;
#   - a third pilot at M = 2 (cv_pilot_half_widths = c(2L, 4L, 10L)):
#     1.41, 1.26, 1.05, 1.11, the doppler at 100 values 37 times the best
#     against 55 but jumps in AR(1) noise of 0.5 1.58 times the default.

# The choice rule (cv_rule.R): one standard error. 0.5: medians 1.89,
# 1.31, 1.04; 0 (the lowest score): 2.62, 1.65, 1.07.
cv_standard_errors <- 1

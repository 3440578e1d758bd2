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
# half gives 1.78, 1.39, 1.06 and 1.13 at 1e5). The costs are printed by
# Rscript bench/cv_speed.R.

# Series shorter than this fall back to the defaults: with fewer values a
# window of a few values spans a large part of the series.
cv_shortest <- 8L

# The scoring frame (cv_frame.R): at most this many values scored, in
# this many stretches. Cost, not accuracy: at 1e5 values (the whole
# series scored below 2^16 values, eight stretches above) the choice moves
# the panel's medians by less than 0.02 (bench/cv_scores.R --n=1e5
# --set='cv_scored_values = 2^17').
cv_scored_values <- 2^13
cv_stretches <- 8L

# The widest half-width tried (cv_candidates.R): the final smoothing at M
# costs n (2M - 1) additions, about M / 50 default calls; M is held to
# 2^30 additions, or to 256 where that allows less (bench/cv_speed.R).
cv_smoothing_additions <- 2^29
cv_widest_half_width <- 256L

# Tolerance factors of the default tried at every width of the grid (Inf:
# the moving average). With 2 as well, medians 1.60, 1.30, 1.05 against
# 1.69, 1.32, 1.06, at a fifth more cost (over the 50 default calls at
# 1e6 values on some series: bench/cv_speed.R).
cv_tolerance_factors <- c(1 / 4, 1 / 2, 1, Inf)

# Noise model (cv_noise.R). The pilot fit is the default smoother's at
# M = 10. With a quarter of the default tolerance instead the estimates
# of the noise's correlation are biased (0.24 for AR(1) noise of 0.5 at
# 5000 values, 0.41 for white noise with steps: tests/testthat/
# test-cv-score.R's fixtures), though the panel's medians were 1.58,
# 1.31, 1.08 against 1.59, 1.39, 1.06; taking the smaller of the two
# estimates, 1.56, 1.27, 1.06, with the first bias kept.
cv_residual_clip <- 4
cv_pilot_half_widths <- c(4L, 10L)
cv_largest_rho <- 0.98
# The block: correlation above max(0.1, 2 / sqrt(pairs)) counts; the
# block then leaves the values correlated by more than 0.2 out, up to 12
# on each side. 0.1 left: medians 1.75, 1.41, 1.06 (worse at 100 and 500
# on jumps); a cap of 6: sine in AR(1) noise of 0.8 at 5000 values 3.0
# times the best against 2.5.
cv_block_level <- 0.1
cv_block_z <- 2
cv_block_left <- 0.2
cv_block_most <- 20L

# The score (cv_score.R): Huber's loss beyond 3 noise sd. With squared
# errors throughout (Inf) the medians were 1.74, 1.42, 1.19 and sine in
# t(3) noise 5.6 times the best at 5000 values (one value of the tail
# kept alone); at 2, 1.53, 1.37, 1.19.
cv_huber <- 3

# The choice rule (cv_rule.R): one standard error. 0.5: medians 1.89,
# 1.31, 1.04; 0 (the lowest score): 2.62, 1.65, 1.07.
cv_standard_errors <- 1

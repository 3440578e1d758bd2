# The steps of the data-driven choice, each against a literal computation
# on a small fixture: the fixed-order sums, the frame, the score, the
# noise model and the choice rule.

cv <- asNamespace("vdar")

test_that("the fixed-order sums are the literal tree and doubling sums", {
  # The literal tree: halves added element by element, the odd one carried.
  tree_sum <- function(v) {
    if (length(v) == 0) return(0)
    while (length(v) > 1) {
      h <- length(v) %/% 2
      carried <- if (length(v) > 2 * h) v[length(v)] else NULL
      v <- c(vapply(seq_len(h), function(k) v[k] + v[h + k], 0), carried)
    }
    v + 0
  }
  doubling <- function(v) {
    reach <- 1
    while (reach < length(v)) {
      old <- v
      for (i in seq_along(v)) if (i > reach) v[i] <- old[i] + old[i - reach]
      reach <- 2 * reach
    }
    v
  }
  set.seed(3)
  for (n in c(0, 1, 2, 3, 7, 8, 33, 100)) {
    v <- rnorm(n) * 2^runif(n, -30, 30)
    expect_bits(cv$fixed_sum(v), tree_sum(v))
    expect_bits(cv$fixed_cumsum(v), doubling(v))
    if (n) expect_identical(cv$fixed_median(v), median(v))
  }
  # Order matters and is fixed: (1 + 2^53) + (-2^53) ... differs from the
  # sequential sum, and the tree's result is the same on every call.
  v <- c(1, 2^53, -2^53, 1)
  expect_identical(cv$fixed_sum(v), (1 + -2^53 + 0) + (2^53 + 1) - 0)
  expect_identical(cv$fixed_sum(-0), 0)
  # The doubling keeps a leading -0 a -0, as the literal one does.
  expect_bits(cv$fixed_cumsum(c(-0, -0, 2, -0, -0)),
              doubling(c(-0, -0, 2, -0, -0)))
  expect_true(identical(cv$fixed_sum(c(-0, -0)), 0, num.eq = FALSE))
  # Every column's tree at once, bit for bit, odd and even lengths alike.
  for (rows in c(1, 2, 5, 64, 99)) {
    m <- matrix(rnorm(rows * 3) * 2^runif(rows * 3, -30, 30), rows, 3)
    expect_bits(cv$column_sums(m), apply(m, 2, tree_sum))
  }
  # The series' difference energy: one tree a chunk of cv_scored_values
  # differences, then the chunks' sums, across a group of
  # cv_chunks_at_once chunks and with or without a shorter last chunk.
  b <- cv$cv_scored_values
  for (n in c(2 * b + 100, (cv$cv_chunks_at_once + 1) * b + 1)) {
    x <- cumsum(rnorm(n))
    ends <- unique(c(seq(1, n, by = b), n))
    chunk <- vapply(seq_len(length(ends) - 1), function(k) {
      v <- (x[ends[k]:ends[k + 1]] - 3) / 4
      cv$fixed_sum(diff(v)^2)
    }, 0)
    expect_bits(cv$chunked_energy(x, 3, 4), cv$fixed_sum(chunk))
  }
  for (v in c(1, 3, 2^-1074, 0.75, 1e300, 2^600 * 1.5)) {
    p <- cv$power_of_two_below(v)
    expect_true(p <= v && 2 * p > v && log2(p) == round(log2(p)))
  }
})

test_that("the frame scores a long series on stretches with the whole threshold", {
  set.seed(4)
  n <- cv$cv_scored_values * 3 + 17
  x <- 3 * (seq_len(n) %% 5000 > 2500) + rnorm(n)
  frame <- cv$cv_frame(x)
  expect_false(frame$whole)
  # (At M = 4000 the margins of the stretches beside the first and the
  # last reach past the series' ends, and windows of the scored values
  # there would reach into the next column: the columns' windows are
  # assembled column by column.)
  for (M in c(2L, 7L, 40L, 4000L)) {
    cut <- cv$frame_cut(frame, M)
    expect_identical(cut$joined, M < 4000L)
    expect_length(cut$scored, cv$cv_scored_values)
    for (t in c(0.01, 0.9, 1)) {
      w <- cv$cut_windows(cut, t, M)
      # The same windows as the whole series' at the positions scored.
      whole <- cv$series_windows((x - frame$centre) / frame$scale, t, M)
      at <- as.vector(outer(seq_len(frame$stretch_length) - 1, frame$starts, "+"))
      rows <- cut$rows
      column <- (cut$scored - 1L) %/% rows
      first_at <- at[1] # positions within the series of each scored value
      start_of <- pmin(pmax(frame$starts - (2 * M + 2), 1), n - rows + 1)
      offset <- start_of[column + 1L] - 1 - column * rows
      expect_identical(w$first + offset, as.numeric(whole[at, 1]))
      expect_identical(w$last + offset, as.numeric(whole[at, 2]))
    }
  }
  # A series no longer than the frame is scored whole.
  expect_true(cv$cv_frame(x[seq_len(cv$cv_scored_values)])$whole)
})

test_that("the score is the literal h-block prediction error", {
  set.seed(5)
  x <- c(rnorm(30), 6 + rnorm(30))
  x[17] <- 9
  literal <- function(x, first, last, h, noise_sd) {
    n <- length(x)
    c <- 3 * noise_sd
    vapply(seq_len(n), function(i) {
      window <- first[i]:last[i]
      outside <- window[abs(window - i) > h]
      if (length(outside)) {
        e <- x[i] - mean(x[outside])
        return(if (abs(e) <= c) e^2 else 2 * c * abs(e) - c^2)
      }
      beyond <- c(i - h - 1, i + h + 1)
      beyond <- beyond[beyond >= 1 & beyond <= n]
      p <- if (length(beyond)) mean(x[beyond]) else x[i]
      noise_sd^2 + (mean(x[window]) - p)^2
    }, 0)
  }
  frame <- cv$cv_frame(x)
  y <- frame$values
  for (M in c(2L, 4L, 15L)) for (t in c(0.05, 0.3, 1)) for (h in 0:3) {
    cut <- cv$frame_cut(frame, M)
    w <- cv$cut_windows(cut, t, M)
    got <- cv$cv_errors(cut, w, h, 0.5)
    expect_equal(got$errors, literal(y, w$first, w$last, h, 0.5),
                 tolerance = 1e-12, info = paste(M, t, h))
    expect_identical(got$validated, w$last - w$first + 1L >
                       pmin(w$last, seq_along(y) + h) -
                       pmax(w$first, seq_along(y) - h) + 1L)
  }
  # The frame is the series centred on its median and scaled by a power of 2.
  expect_equal(frame$values * frame$scale + frame$centre, x, tolerance = 1e-15)
  expect_identical(log2(frame$scale) %% 1, 0)
  expect_lte(max(abs(frame$values)), 2)
})

test_that("the noise model finds the AR(1) coefficient and leaves white noise alone", {
  # c_s(phi) against the literal covariance of e_i minus its window's mean.
  literal_c <- function(phi, L, s) {
    K <- (L - 1) / 2
    size <- L + 2 * s + 2
    gamma <- phi^abs(outer(seq_len(size), seq_len(size), "-"))
    centre <- K + 2
    weights <- function(i) {
      w <- numeric(size)
      w[(i - K):(i + K)] <- -1 / L
      w[i] <- w[i] + 1
      w
    }
    a <- weights(centre)
    b <- weights(centre + s)
    sum(a * (gamma %*% b)) / sum(a * (gamma %*% a))
  }
  for (phi in c(0, 0.3, 0.8)) for (L in c(3L, 19L)) for (s in 1:3) {
    expect_lt(abs(cv$averaged_correlation(phi, L, s) - literal_c(phi, L, s)),
              1e-12)
  }
  set.seed(6)
  n <- 5000
  ar <- function(phi) as.vector(stats::filter(rnorm(n, sd = sqrt(1 - phi^2)),
                                              phi, method = "recursive"))
  steps <- 4 * ((seq_len(n) %/% 500) %% 2)
  for (case in list(list(x = ar(0.5), phi = 0.5), list(x = ar(0.8), phi = 0.8),
                    list(x = steps + ar(0.5), phi = 0.5),
                    list(x = rnorm(n), phi = 0), list(x = steps + rnorm(n), phi = 0))) {
    frame <- cv$cv_frame(case$x)
    sd <- cv$cv_noise_scale(frame)
    got <- cv$pilot_correlation(frame, n, sd)
    expect_lt(abs(got$rho - case$phi), 0.1)
    expect_identical(cv$noise_block(got) > 0L, case$phi > 0)
  }
  # The robust scale ignores jumps and one outlier.
  x <- rnorm(n)
  base <- cv$robust_difference_sd(diff(x))
  jumped <- x + 10 * (seq_len(n) > n / 2)
  jumped[100] <- 50
  expect_lt(abs(cv$robust_difference_sd(diff(jumped)) / base - 1), 0.01)
  expect_lt(abs(base - 1), 0.05)
  # A season in the residuals lowers the block to half its turning lag.
  season <- 2 * sin(2 * pi * seq_len(n) / 12) + ar(0.5)
  frame <- cv$cv_frame(season)
  block <- cv$noise_block(cv$pilot_correlation(frame, n, cv$cv_noise_scale(frame)))
  expect_lte(block, 2L)
})

test_that("the block reads the noise, not the signal", {
  block_of <- function(x) {
    frame <- cv$cv_frame(x)
    cv$noise_block(cv$pilot_correlation(frame, length(x),
                                        cv$cv_noise_scale(frame)))
  }
  arma <- function(n, ar, ma) {
    e <- stats::filter(rnorm(n + 200), c(1, ma), sides = 1)[-1]
    as.vector(stats::filter(e, ar, method = "recursive"))[-(1:199)]
  }
  steps <- function(u) {
    at <- c(.1, .13, .15, .23, .25, .40, .44, .65, .76, .78, .81)
    height <- c(4, -5, 3, -4, 5, -4.2, 2.1, 4.3, -3.1, 2.1, -4.2)
    rowSums(outer(u, at, ">") * rep(height, each = length(u)))
  }
  set.seed(1)
  jumps <- rep(c(0, 10, -5, 8, 0), each = 20) + rnorm(100)
  set.seed(202)
  dense <- 2 * steps((1:200 - 0.5) / 200) + rnorm(200)
  set.seed(3)
  ar8 <- as.vector(stats::filter(rnorm(5000, sd = 0.6), 0.8,
                                 method = "recursive"))
  set.seed(4)
  cycling <- arma(5000, c(0.6, -0.4), 0.3)
  # Jumps of 5 to 15 noise sd dominate the difference energy: a pilot
  # with the default threshold keeps them in its residuals (block 1).
  expect_identical(block_of(jumps), 0L)
  # Eleven jumps in 200 values: through the widest pilot alone, block 2.
  expect_identical(block_of(dense), 0L)
  # AR(1) noise of 0.8: the values beyond the block carry a total
  # correlation of at most cv_block_left (14 values; 7 by the largest).
  expect_gte(block_of(ar8), 12L)
  # ARMA noise correlated at lag one (0.5), its correlation turning
  # negative at lag 2 and decaying: leaving one value out would follow it.
  expect_gte(block_of(cycling), 1L)
  # A season recurs: no block (a block of one through the turning test).
  expect_identical(block_of(as.vector(datasets::nottem)), 0L)
})

test_that("the rule takes the smoothest candidate within one standard error", {
  set.seed(7)
  m <- 400
  base <- rexp(m)
  errors <- cbind(base + 0.3, base, base + rnorm(m, 0.01, 0.2),
                  base + rnorm(m, 0.2, 0.2), base)
  table <- data.frame(max_half_width = c(2L, 4L, 8L, 16L, 3L),
                      tolerance = c(0.1, 0.1, 0.1, 0.1, 0.2),
                      mean_size = c(2, 5, 9, 17, 5))
  table$score <- colMeans(errors)
  choice <- cv$cv_rule(table, errors)
  d <- errors - errors[, 2]
  se <- apply(d, 2, sd) / sqrt(m)
  within <- colMeans(d) <= se
  within[2] <- TRUE
  expect_identical(choice$row,
                   unname(which(within)[which.max(table$mean_size[within])]))
  expect_identical(choice$row, 3L)
  expect_equal(choice$se, unname(se), tolerance = 1e-12)
  # Two candidates with the same errors are told apart by M, never by the
  # order of the table.
  swapped <- cv$cv_rule(table[c(1, 5, 3, 4, 2), ], errors[, c(1, 5, 3, 4, 2)])
  expect_identical(table$max_half_width[c(1, 5, 3, 4, 2)][swapped$row], 8L)
  # Nothing separates: the stated fallback.
  flat <- cv$cv_rule(table, matrix(1, m, 5))
  expect_true(is.na(flat$row))
  expect_match(flat$fallback, "no candidate scored differently")
})

test_that("the tolerances reach down to the noise's share of the energy", {
  # On noise alone the factors of the default; where the signal dominates
  # the difference energy, halvings down to the noise's share of it.
  expect_identical(cv$tolerance_ladder(1), cv$cv_tolerance_factors)
  expect_identical(cv$tolerance_ladder(0.5), c(1 / 8, cv$cv_tolerance_factors))
  expect_identical(cv$tolerance_ladder(0.3), c(1 / 8, cv$cv_tolerance_factors))
  expect_identical(cv$tolerance_ladder(1e-9),
                   c(1 / 16, 1 / 8, cv$cv_tolerance_factors))
  # Eleven jumps of 4 to 10 noise sd in 100 values: the default's factors
  # let windows run across the jumps that stand well above the noise;
  # without the lower rungs the mean error over these seeds is 0.49.
  steps <- function(u) {
    at <- c(.1, .13, .15, .23, .25, .40, .44, .65, .76, .78, .81)
    height <- c(4, -5, 3, -4, 5, -4.2, 2.1, 4.3, -3.1, 2.1, -4.2)
    rowSums(outer(u, at, ">") * rep(height, each = length(u)))
  }
  signal <- 2 * steps((1:100 - 0.5) / 100)
  errors <- vapply(1:12, function(seed) {
    set.seed(seed)
    x <- signal + rnorm(100)
    mean((vdpg(x, "cv", "cv") - signal)^2)
  }, 0)
  expect_lt(mean(errors), 0.42)
})

test_that("correlated noise is scored in units of its own sd", {
  # AR(1) noise of 0.8 and sd 1: the differences read sd sqrt(0.2); the
  # held-out values carry the whole variance. Scored in the differences'
  # units, the choice follows the noise (mean error 0.48 over these
  # seeds against 0.39).
  n <- 500
  signal <- 2 * sin(2 * pi * 3 * (seq_len(n) - 0.5) / n)
  runs <- vapply(1:8, function(seed) {
    set.seed(seed)
    e <- as.vector(stats::filter(rnorm(n + 200, sd = 0.6), 0.8,
                                 method = "recursive"))[-(1:200)]
    x <- signal + e
    c(vdpg_fit(x)$search$noise$sd, mean((vdpg(x, "cv", "cv") - signal)^2))
  }, c(0, 0))
  expect_true(all(abs(runs[1, ] - 1) < 0.35))
  expect_lt(mean(runs[2, ]), 0.43)
  # White noise reads no block, and keeps the differences' scale.
  expect_identical(cv$marginal_noise_sd(0.5, 0.3, 0L), 0.5)
  expect_identical(cv$marginal_noise_sd(0.5, 0.75, 2L), 1)
})

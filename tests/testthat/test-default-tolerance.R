# Properties the default tolerance must give whatever the series' length:
# evenly rough stretches keep the widest windows, jumps and much rougher
# stretches narrow them. Each case smooths with the explicit tolerance
# adaptive_tolerance(n, M), as the functions' default does.

widest_share <- function(x, M) {
  widths <- vdp2w(x, adaptive_tolerance(length(x), M), M)
  inner <- (M + 1):(length(x) - M)
  mean(widths[inner] == M)
}

test_that("evenly rough noise keeps most windows at the largest half-width at every length", {
  noises <- list(white = function(n) rnorm(n),
                 random_walk = function(n) cumsum(rnorm(n)),
                 uniform = function(n) runif(n))
  for (M in c(3L, 10L, 30L)) {
    for (noise in names(noises)) {
      shares <- vapply(c(200, 2000, 1e5), function(n) {
        mean(vapply(1:4, function(seed) {
          set.seed(seed)
          widest_share(noises[[noise]](n), M)
        }, numeric(1)))
      }, numeric(1))
      info <- sprintf("%s noise, M = %d, shares %s", noise, M,
                      paste(round(shares, 3), collapse = ", "))
      expect_true(all(shares > 0.85), info = info)
      # The share does not fall as the series grows...
      expect_true(all(shares[-1] >= shares[1] - 0.02), info = info)
      # ...nor does every window pass: the threshold still bites.
      expect_true(all(shares < 0.99), info = info)
    }
  }
})

test_that("a large jump narrows the windows next to it at n = 200 and n = 1e5 alike", {
  M <- 10L
  for (n in c(200, 1e5)) {
    for (seed in 1:5) {
      set.seed(seed)
      centre <- n / 2
      x <- rnorm(n) + 12 * (seq_len(n) > centre)
      tolerance <- adaptive_tolerance(n, M)
      widths <- vdp2w(x, tolerance, M)
      info <- sprintf("n = %d, seed %d", n, seed)
      # No window of the two values beside the jump reaches across it.
      expect_identical(widths[centre + 0:1], c(1L, 1L), info = info)
      # Every window within M - 1 of the jump is narrowed.
      expect_true(all(widths[(centre - M + 2):(centre + M - 1)] < M),
                  info = info)
      # The smoothed series keeps the jump: far closer to the step than the
      # moving average of the same largest window.
      near <- (centre - 9):(centre + 10)
      step <- 12 * (near > centre)
      error <- function(s) sqrt(mean((s[near] - step)^2))
      expect_lt(error(vdpg(x, tolerance, M)),
                0.5 * error(vdpg(x, tolerance = 1, max_half_width = M)))
    }
  }
})

test_that("a stretch three times rougher than the rest narrows its windows at every length", {
  M <- 10L
  for (n in c(200, 2000, 1e5)) {
    set.seed(n)
    centre <- n / 2
    rough <- abs(seq_len(n) - centre) < 20
    x <- rnorm(n, sd = ifelse(rough, 3, 1))
    widths <- vdp2w(x, adaptive_tolerance(n, M), M)
    inside <- abs(seq_len(n) - centre) < 20 - M
    expect_gt(mean(widths[inside] < M), 0.9)
  }
})

test_that("the default tolerance is a fraction that shrinks as the series grows", {
  for (M in c(2L, 10L, 100L)) {
    lengths <- sort(c(0, 1, 2, 2 * M - 1, 2 * M, 100, 1e4, 1e8))
    tolerances <- vapply(lengths, adaptive_tolerance, numeric(1),
                         max_half_width = M)
    expect_true(all(tolerances > 0 & tolerances <= 1), info = paste("M =", M))
    expect_true(all(diff(tolerances) <= 0), info = paste("M =", M))
  }
  # A series no longer than the widest window: every window passes, and the
  # smoother is the moving average.
  x <- c(5, -1, 8, 2, 9, 0, 3)
  expect_identical(vdpg(x, adaptive_tolerance(length(x), 4), 4),
                   vdpg(x, tolerance = 1, max_half_width = 4))
  # A wider largest window holds more of the energy: more tolerance.
  expect_lt(adaptive_tolerance(1000, 5), adaptive_tolerance(1000, 20))
})


test_that("a count of class integer64 is read as the number it stands for", {
  skip_if_not_installed("bit64")
  for (n in c(0, 1, 2, 19, 1000, 123456789)) {
    expect_identical(adaptive_tolerance(bit64::as.integer64(n), 10),
                     adaptive_tolerance(n, 10), info = paste("n =", n))
  }
})

# The window means (peak trimming, widening along runs of growing
# half-widths, averaging) against the straightforward method, on series
# built to reach each path of the faster one: runs found from run starts and
# ends and cut at the reach M or at the series' ends, runs and shared starts
# crossing the blocks of 256 indices, groups of sixteen consecutive starts
# summed side by side (one chunk of 64 steps or several, loads that pass the
# series' end), windows that share a start summed once, identical windows,
# the masked stencil of series of at least 64 M values, the windows of at
# most three values at M = 2, and special values inside and beside
# windows.

# A series that steps up by one before each index in jumps (0-based), plus
# noise. With a tolerance below 1 / length(jumps), every window holding a
# step fails and every quiet window passes, so half-widths grow by one per
# index away from each step, up to M: long runs of growing half-widths on
# both sides of every step.
steps_at <- function(n, jumps, noise = 0) {
  x <- cumsum(replace(numeric(n), jumps + 1, 1))
  x + noise * rnorm(n)
}

step_tolerance <- function(jumps) 0.5 / length(jumps)

# About the share of an evenly rough series' energy that its widest window
# holds.
widest_window_tolerance <- function(n, m) 2 * (m - 1) / max(1, n - 1)

expect_reference <- function(x, tolerance, m, info) {
  expect_bits(native_vdpg(x, tolerance, as.integer(m)),
              reference_vdpg(x, tolerance, m), info = info)
}

test_that("runs cut at the reach and at both ends of the series", {
  skip_without_reference()
  cases <- list(
    list(name = "one step, runs towards index 0", n = 40, jumps = 20),
    list(name = "one step near index 0", n = 40, jumps = 2),
    list(name = "one step near the end", n = 40, jumps = 37),
    list(name = "a step after index 0", n = 30, jumps = 1),
    list(name = "a step before the last index", n = 30, jumps = 29),
    list(name = "two steps, runs meeting", n = 50, jumps = c(10, 31)),
    list(name = "steps one apart", n = 30, jumps = c(12, 13, 14))
  )
  for (case in cases) {
    for (m in c(2, 3, 5, 9, 10, 11, 19, 20, 21, 22, 30, 60)) {
      for (side in c("as built", "reversed")) {
        x <- steps_at(case$n, case$jumps)
        if (side == "reversed") x <- rev(x)
        expect_reference(x, step_tolerance(case$jumps), m,
                         info = sprintf("%s, %s, m = %d", case$name, side, m))
      }
    }
  }
})

test_that("runs and shared starts that cross blocks of indices", {
  skip_without_reference()
  set.seed(61)
  # Steps on either side of the block edges at 1, 2 and 3 times the
  # batch (256 indices): runs of growing half-widths, and starts shared
  # along them, span two blocks.
  batch <- core_edge("means_batch")
  jumps <- c(batch + c(-16, -6, 0, 6, 44), 2 * batch + c(-7, -1, 8, 188),
             3 * batch + c(-1, 22))
  for (m in c(2, 6, 17, 33, 40, 70, 130)) {
    for (noise in c(0, 1e-9)) {
      x <- steps_at(4 * batch + 76, jumps, noise)
      expect_reference(x, step_tolerance(jumps), m,
                       info = sprintf("m = %d, noise = %g", m, noise))
      expect_reference(rev(x), step_tolerance(jumps), m,
                       info = sprintf("reversed, m = %d, noise = %g", m, noise))
    }
  }
})

test_that("runs and shared starts across the stretches averaged behind the search", {
  skip_without_reference()
  set.seed(67)
  # The smoother trims and averages each stretch of centres as soon as the
  # search has settled it and the half-widths M beyond it: stretches of
  # 16384 centres for M <= 4, of eight blocks of at least 4096 centres
  # above, and the rest once the search is done. Steps every few dozen indices put
  # runs of growing half-widths, and windows that share a start, across
  # every such boundary.
  for (m in c(3, 4, 9, 20, 70)) {
    n <- sample(70000:110000, 1)
    jumps <- sort(unique(sample(n, n %/% 37))) - 1
    x <- steps_at(n, jumps, noise = 1e-9)
    expect_reference(x, step_tolerance(jumps), m,
                     info = sprintf("n = %d, m = %d", n, m))
    expect_reference(x, widest_window_tolerance(n, m), m,
                     info = sprintf("n = %d, m = %d, widest", n, m))
  }
})

test_that("windows of every length at large M, on either side of n = 64 M", {
  skip_without_reference()
  set.seed(68)
  # A series of at least 64 M values is averaged by the stencil, a shorter
  # one by the groups of starts. Steps every few dozen indices keep most
  # half-widths small; a quiet stretch of 3 M values in the middle lets them
  # reach M, so that the windows summed side by side beside it mix the
  # longest windows with short ones, and a few bumps make peaks to trim.
  for (m in c(100, 400)) {
    for (n in core_edge("stencil_per_half_width") * m + c(-1, 0, 37)) {
      quiet <- (n %/% 2 - 3 * m %/% 2):(n %/% 2 + 3 * m %/% 2)
      jumps <- setdiff(cumsum(sample(20:60, n %/% 20, replace = TRUE)), quiet)
      jumps <- jumps[jumps < n - 1]
      x <- steps_at(n, jumps, noise = 1e-9)
      bumps <- sample(n, 8)
      x[bumps] <- x[bumps] + 0.5
      expect_reference(x, step_tolerance(c(jumps, bumps)), m,
                       info = sprintf("n = %d, m = %d", n, m))
    }
  }
})

test_that("the stretches averaged behind the search read only settled half-widths", {
  skip_without_reference()
  # For M <= 4 the search runs in stretches of 16384 centres; after the
  # first, the centre just before its end is not yet trimmed, and the first
  # stretch of means stops M before that centre. In these series, a
  # few steps and a bump on that centre make a run of growing half-widths
  # end at a trimmed peak there: a stretch reaching two indices further
  # would read the peak's half-width before its trimming.
  m <- 3
  report <- core_edge("direct_stretch")  # 0-based: the first centre of the second stretch
  fixtures <- list(
    list(steps = c(-13, -12, -8, -6, -5, -3, 2, 3),
         sizes = c(-1, -1, -1, 2, 2, 2, 2, -1), bump = 0.5, tolerance = 4 / 40),
    list(steps = c(-13, -11, -10, -7, -3, 2),
         sizes = c(1, 1, -2, 2, -2, 2), bump = 1, tolerance = 6 / 40))
  for (fixture in fixtures) {
    n <- report + 12
    x <- cumsum(replace(numeric(n), report + fixture$steps + 1, fixture$sizes))
    x[report] <- x[report] + fixture$bump  # 0-based index report - 1
    expect_reference(x, fixture$tolerance, m,
                     info = sprintf("tolerance %g", fixture$tolerance))
  }
})

test_that("groups of consecutive starts and their tails", {
  skip_without_reference()
  set.seed(62)
  # Lengths around the group of sixteen starts, the block of 256 indices and
  # the chunk of 64 steps (windows of 2m - 1 elements: m = 32 fits one
  # chunk, m = 33 needs two), and M around the block. Where n >= 64 m every
  # window is summed by the stencil, whose groups are sixteen or thirty-two
  # windows; elsewhere by groups of starts, with chunks of 64 steps.
  lanes <- core_edge("means_group_lanes")
  batch <- core_edge("means_batch")
  steps <- core_edge("means_kept_steps")
  lengths <- c(lanes + -1:1, 2 * lanes + -1:1, 100, batch + -1:1,
               2 * batch + c(-1, 1), 1300)
  for (n in lengths) {
    for (m in c(2, 3, 9, 10, steps / 2 + 0:1, 50, batch + 0:1, 300)) {
      x <- cumsum(rnorm(n))
      for (tol in c(widest_window_tolerance(n, m), 1)) {
        expect_reference(x, tol, m,
                         info = sprintf("n = %d, m = %d, tolerance = %g",
                                        n, m, tol))
      }
    }
  }
})

test_that("windows that share a start or repeat, up to the whole series", {
  skip_without_reference()
  set.seed(63)
  wide_m <- .Machine$integer.max - 2L
  # Lengths from two to several batches, one beside a group of starts
  # and one beside a batch.
  lengths <- c(2, 3, core_edge("means_group_lanes") + 1, 40,
               core_edge("means_batch") - 1, 300, 700)
  for (n in lengths) {
    x <- cumsum(rnorm(n))
    # Every window passes: windows near index 0 all start there, windows
    # near the end all end there, and from n / 2 on every window is the
    # whole series.
    for (m in unique(c(n %/% 2, n %/% 2 + 1, n - 1, n, n + 1, 2 * n + 5))) {
      expect_reference(x, 1, m, info = sprintf("n = %d, m = %d", n, m))
    }
    expect_bits(native_vdpg(x, 1, wide_m), reference_vdpg(x, 1, n + 2),
                info = sprintf("n = %d, the largest max_half_width", n))
  }
  # Half-widths falling by one per index (a step at the end) widen every
  # window along its run: long stretches of windows with one start.
  for (m in c(20, 100, 400)) {
    x <- steps_at(600, 590)
    expect_reference(x, 0.5, m, info = sprintf("falling half-widths, m = %d", m))
    expect_reference(rev(x), 0.5, m, info = sprintf("rising, m = %d", m))
  }
})

test_that("signed zeros, infinities and NaN inside windows", {
  skip_without_reference()
  cases <- list(
    list(name = "negative zeros only", x = rep(-0, 300)),
    list(name = "negative zeros among steps", x = c(rep(-0, 40), rep(1, 40), rep(-0, 40))),
    list(name = "a lone infinity", x = replace(cumsum(rep(0.1, 300)), 150, Inf)),
    list(name = "infinities of both signs: NaN sums",
         x = replace(rep(1, 300), c(100, 110, 250), c(Inf, -Inf, -Inf))),
    list(name = "an infinity at each end",
         x = c(-Inf, rep(2, 60), Inf)),
    list(name = "NaN: every window one element", x = replace(rnorm(300), 7, NaN)),
    list(name = "NA", x = replace(rnorm(300), 299, NA))
  )
  for (case in cases) {
    for (m in c(1, 2, 10, 40, 400)) {
      for (tol in c(0.3, 1)) {
        expect_reference(case$x, tol, m,
                         info = sprintf("%s, m = %d, tolerance = %g",
                                        case$name, m, tol))
      }
    }
  }
})

test_that("a window of one element beside a NaN or an infinity leaves it out", {
  skip_without_reference()
  set.seed(66)
  # In a series of at least 64 M values every window is summed over the
  # positions around its index that some window of its group (sixteen or
  # thirty-two windows) reaches, those outside its own window masked to
  # +0.0. An undefined threshold (a NaN energy, or an infinite one times 0)
  # passes no window: every window is its own element, and its neighbours'
  # NaN and infinities must not reach it, neither in the first group, nor
  # across a block of 256, nor at the last ones.
  x <- rnorm(700)
  batch <- core_edge("means_batch")
  specials <- c(3, core_edge("means_group_lanes") + 1, 40, batch + -1:1,
                400, 401, 698)
  for (value in c(NaN, NA, Inf, -Inf)) {
    y <- replace(x, specials, value)
    for (m in 2:10) {
      tolerance <- if (is.nan(value) || is.na(value)) 0.5 else 0
      info <- sprintf("%s beside windows, m = %d", format(value), m)
      expect_bits(native_vdpg(y, tolerance, m), y + 0, info = info)
      expect_reference(y, tolerance, m, info = info)
    }
  }
})

test_that("the shortest series and the smallest max_half_width", {
  skip_without_reference()
  set.seed(64)
  for (n in 1:5) {
    for (m in c(-2, 0, 1, 2, 3, n + 5)) {
      for (tol in c(0, 0.3, 1)) {
        x <- c(3, -0, 1, 5, 2)[seq_len(n)]
        expect_reference(x, tol, m,
                         info = sprintf("n = %d, m = %d, tolerance = %g",
                                        n, m, tol))
      }
    }
  }
})

test_that("max_half_width = 2: windows of at most three values, capped near both ends", {
  skip_without_reference()
  set.seed(69)
  # At M = 2 every window is x[i - 1 .. i + 1] or a part of it holding
  # x[i], and at indices 1 and n - 2 the run's term is capped at one step.
  # The series mix half-widths 1 and 2 at every lane of a vector and across
  # the chunks of 16384 indices; windows of negative zeros must still sum
  # from +0.0, and NaN and infinities must reach no window that leaves
  # them out.
  makers <- list(
    noise = function(n) rnorm(n),
    ties = function(n) round(cumsum(rnorm(n))),
    zeros = function(n) sample(c(-0, -0, -0, 1), n, replace = TRUE),
    specials = function(n) {
      k <- max(1, n %/% 50)
      replace(rnorm(n), sample(n, k), sample(c(NaN, Inf, -Inf), k, TRUE))
    })
  chunk <- core_edge("narrow_chunk")
  for (n in c(1:12, chunk + 2:9, 2 * chunk + 5)) {
    for (maker in names(makers)) {
      x <- makers[[maker]](n)
      for (scale in c(0.5, 1, 3)) {
        tol <- scale * widest_window_tolerance(n, 2)
        expect_reference(x, tol, 2,
                         info = sprintf("%s, n = %d, tolerance = %g",
                                        maker, n, tol))
      }
    }
  }
})

test_that("random steps, noise and peaks", {
  skip_without_reference()
  set.seed(65)
  for (case in 1:120) {
    n <- sample(c(sample(2:60, 1), sample(60:800, 1), sample(800:3000, 1)), 1)
    jumps <- sort(sample(n, min(n, sample(1:8, 1)))) - 1
    noise <- sample(c(0, 1e-6, 0.01), 1)
    x <- steps_at(n, jumps, noise)
    # Isolated peaks, which trimming lowers.
    peaks <- sample(n, min(n, sample(0:6, 1)))
    x[peaks] <- x[peaks] + sample(c(0.001, 0.5, 3), 1)
    if (runif(1) < 0.5) x <- rev(x)
    m <- sample(c(2, 3, sample(4:40, 1), sample(41:300, 1)), 1)
    tol <- sample(c(step_tolerance(jumps), widest_window_tolerance(n, m), 0.05), 1)
    expect_reference(x, tol, m,
                     info = sprintf("case %d: n = %d, m = %d, tolerance = %g",
                                    case, n, m, tol))
  }
})

test_that("short windows: bounds from the half-widths near each index, summed in order", {
  skip_without_reference()
  set.seed(71)
  # From M = 3 up to the router's widest_short each window's bounds come
  # from the runs of growing half-widths within M of its index, and its
  # sum from a masked stencil over vectors of consecutive indices; the
  # indices within M of either end take the rule as written. The series
  # reach both ends, vectors and their remainders, and the chunks of
  # short_chunk indices. Long runs come from the steps (half-widths shrink
  # towards each jump); the ramp ties every window of half-width M with the
  # threshold; values of mixed magnitudes make the order of additions
  # show; negative zeros must sum from +0.0, and NaN and infinities must
  # reach no window that leaves them out.
  makers <- list(
    noise = function(n) rnorm(n),
    mixed = function(n) rnorm(n) * 10^sample(-9:9, n, replace = TRUE),
    ties = function(n) round(cumsum(rnorm(n))),
    ramp = function(n) as.double(seq_len(n)),
    steps = function(n) steps_at(n, sort(sample(n, max(1, n %/% 40))) - 1, 1e-3),
    zeros = function(n) sample(c(-0, -0, -0, 1), n, replace = TRUE),
    specials = function(n) {
      k <- max(1, n %/% 50)
      replace(rnorm(n), sample(n, k), sample(c(NaN, Inf, -Inf), k, TRUE))
    })
  # The widest is the router's with AVX2, and with AVX-512's lanes (four
  # vectors of them side by side) where the processor has them; 12 and 13
  # stay from AVX2's earlier edge, in the middle of AVX-512's range.
  widest <- core_edge("short_widest")
  widest_avx512 <- core_edge("short_widest_avx512")
  chunk <- core_edge("short_chunk")
  for (m in unique(c(3, 4, 5, 8, 12, 13, widest, widest + 1, widest_avx512,
                     widest_avx512 + 1))) {
    lengths <- c(2 * m + 0:2, 2 * m + sample(3:60, 2), sample(200:900, 1))
    if (m %in% c(3, widest_avx512)) lengths <- c(lengths, chunk + 2 * m + c(0, 7))
    for (n in lengths) {
      for (maker in names(makers)) {
        x <- makers[[maker]](n)
        for (scale in c(0.5, 1, 3)) {
          tol <- scale * widest_window_tolerance(n, m)
          expect_reference(x, tol, m,
                           info = sprintf("%s, n = %d, m = %d, tolerance = %g",
                                          maker, n, m, tol))
        }
      }
    }
  }
})

test_that("narrow and short windows in every lane width the processor has", {
  skip_without_core_hooks()
  set.seed(73)
  # The portable pairs, AVX2's four lanes and AVX-512's eight, each against
  # the means written out from the same final half-widths (the map of
  # vdp2w, then the peaks trimmed): the default build reaches one of them
  # only.
  short_means <- function(x, h, m, lanes) {
    if (m == 2) {
      return(.Call("narrow_window_means", x, h, as.integer(lanes),
                   PACKAGE = "vdar_core_hooks"))
    }
    .Call("short_window_means", x, h, as.integer(m), as.integer(lanes),
          PACKAGE = "vdar_core_hooks")
  }
  for (m in c(2, 3, 4, 7, core_edge("short_widest"),
             core_edge("short_widest_avx512"))) {
    for (n in c(2 * m, 2 * m + 1, sample(40:300, 2))) {
      x <- switch(sample(3, 1), rnorm(n) * 10^sample(-9:9, n, replace = TRUE),
                  round(cumsum(rnorm(n))),
                  steps_at(n, sort(sample(n, max(1, n %/% 30))) - 1, 1e-3))
      tol <- sample(c(0.5, 1, 3), 1) * widest_window_tolerance(n, m)
      h <- as.integer(lit_trim(x, native_vdp2w(matrix(x), tol, as.integer(m))))
      expected <- lit_average(x, h, m)
      for (lanes in 0:2) {
        got <- short_means(x, h, m, lanes)
        if (is.null(got)) next
        expect_bits(got, expected,
                    info = sprintf("n = %d, m = %d, lanes %d", n, m, lanes))
      }
    }
  }
})

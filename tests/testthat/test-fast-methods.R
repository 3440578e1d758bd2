# The package's half-width search and window means avoid repeating
# additions; these tests compare them with the straightforward methods kept
# in tests/reference/ (every window summed afresh) on inputs long enough to
# reach every path: passes run side by side in blocks of eight and singly
# for the remainder, passes that stop early when every window failed,
# windows that start at 0 or cover the whole series, means summed in blocks
# of eight with tails of unequal length, and runs of identical windows.

# The long series, their max_half_width and tolerances: varied_case() in
# helper-cases.R.

test_that("the smoother equals the straightforward method on long series", {
  skip_without_reference()
  set.seed(42)
  for (i in 1:300) {
    n <- sample(c(sample(1:40, 1), sample(40:600, 1), sample(600:3000, 1)), 1)
    case <- varied_case(n)
    expect_bits(native_vdpg(case$x, case$tolerance, case$max_half_width),
                reference_vdpg(case$x, case$tolerance, case$max_half_width),
                info = sprintf("case %d: %s", i, case$info))
  }
})

test_that("the map equals the straightforward method on long columns", {
  skip_without_reference()
  set.seed(43)
  for (i in 1:150) {
    nr <- sample(c(sample(1:40, 1), sample(40:500, 1)), 1)
    nc <- sample(1:6, 1)
    # The straightforward map tests every half-width from the top: keep
    # max_half_width moderate so that it finishes.
    case <- varied_case(nr, nc, function(n) min(varied_max_half_width(n), n + 5))
    expect_identical(native_vdp2w(case$x, case$tolerance, case$max_half_width),
                     reference_vdp2w(case$x, case$tolerance, case$max_half_width),
                     info = sprintf("case %d: %s", i, case$info))
  }
})

test_that("the compiled reference agrees with the R versions", {
  skip_without_reference()
  set.seed(44)
  for (i in 1:40) {
    n <- sample(0:30, 1)
    case <- random_case(n)
    x <- case$x
    m <- case$max_half_width
    tol <- case$tolerance
    expect_bits(reference_vdpg(x, tol, m), lit_smooth(x, tol, m),
                info = sprintf("case %d: %s", i, case$info))
    if (n > 0) {
      xm <- matrix(x, ncol = sample(c(1, n), 1))
      expect_identical(reference_vdp2w(xm, tol, max(m, -2)), lit_map(xm, tol, m),
                       info = sprintf("case %d: %s", i, case$info))
    }
  }
})

# The reference writes the peak trimming, the run lengths and the window
# bounds again rather than sharing them with the package, and the R
# versions are a third writing. Above a few dozen values the R search is
# too slow, so lit_grow_by_windows finds the half-widths instead, and the
# R trimming and means run on them: every step but the search compared
# with independent code on series of hundreds of values, with runs of
# growing half-widths long enough to reach max_half_width.
test_that("trimming and window means match the R versions on long series", {
  set.seed(46)
  for (i in 1:40) {
    n <- sample(100:800, 1)
    case <- varied_case(n, max_half_width = function(n) sample(c(2:8, 20, 45), 1))
    x <- case$x
    m <- case$max_half_width
    tol <- case$tolerance
    h <- lit_grow_by_windows(x, lit_threshold(x, tol), m)
    expected <- lit_average(x, lit_trim(x, h), m)
    expect_bits(native_vdpg(x, tol, m), expected,
                info = sprintf("case %d: %s", i, case$info))
    if (reference_available()) {
      expect_bits(reference_vdpg(x, tol, m), expected,
                  info = sprintf("reference, case %d: %s", i, case$info))
    }
  }
})

test_that("the R search by windows equals the R search", {
  set.seed(47)
  for (i in 1:60) {
    case <- random_case(sample(1:40, 1))
    threshold <- lit_threshold(case$x, case$tolerance)
    m <- max(case$max_half_width, 1)
    expect_identical(lit_grow_by_windows(case$x, threshold, m),
                     lit_grow(case$x, threshold, m),
                     info = sprintf("case %d: %s", i, case$info))
  }
})

test_that("a max_half_width far beyond the series acts as the widest useful one", {
  # With every window passing, the straightforward search would try every
  # half-width up to max_half_width.
  set.seed(45)
  x <- sin(seq_len(2000) / 300)
  wide_m <- .Machine$integer.max - 2L
  expect_bits(native_vdpg(x[1:200], 1, 10L^6), moving_average(x[1:200], 200))
  widths <- vdp2w(matrix(x, 500), 1, wide_m)
  expect_identical(widths, matrix(wide_m, 500, 4))
  expect_bits(vdpg(x, 0.01, wide_m), vdpg(x, 0.01, 2002))
})

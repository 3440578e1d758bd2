# The cross-validation score against a literal one, value by value: every
# value predicted by the mean of its window without the neighbourhood of
# h values on each side, and by its outer neighbours where nothing else
# is left. The score sums the neighbourhood once per series and anew only
# where a window cuts it short; narrow windows (low tolerances, jumps)
# cut it on either side, and the ends of the series cut it too.

literal_errors <- function(x, first, last, h) {
  n <- length(x)
  centred <- x - mean(x)
  vapply(seq_len(n), function(i) {
    window <- first[i]:last[i]
    outside <- window[abs(window - i) > h]
    prediction <- if (length(outside)) {
      mean(centred[outside])
    } else {
      (centred[max(1, i - h - 1)] + centred[min(n, i + h + 1)]) / 2
    }
    error <- (centred[i] - prediction)^2
    if (length(window) == 1L) 2 * error else error
  }, 0)
}

test_that("the score leaves out the neighbourhood inside each window", {
  context_of <- get("cv_context", asNamespace("vdar"))
  score_of <- get("cv_score", asNamespace("vdar"))
  bounds_of <- get("candidate_bounds", asNamespace("vdar"))
  set.seed(31)
  series <- list(
    jumps = rep(c(0, 6, -3, 9), each = 15) + rnorm(60),
    noise = rnorm(40),
    peaks = replace(rnorm(50), c(1, 10, 11, 30, 50), c(12, -15, 15, 20, -9)),
    short = c(1, 4, 2, 8, 3))
  cases <- expand.grid(series = names(series), h = 0:3,
                       tolerance = c(0.01, 0.1, 1), M = c(2L, 5L),
                       stringsAsFactors = FALSE)
  for (k in seq_len(nrow(cases))) {
    x <- series[[cases$series[k]]]
    bounds <- bounds_of(x, cases$tolerance[k], cases$M[k])
    got <- score_of(context_of(x, as.integer(cases$h[k])), bounds)
    expected <- literal_errors(x, bounds$first, bounds$last, cases$h[k])
    info <- paste(cases[k, ], collapse = " ")
    expect_equal(attr(got, "errors"), expected, tolerance = 1e-12, info = info)
    expect_equal(got[["score"]], mean(expected), tolerance = 1e-12, info = info)
    expect_identical(got[["mean_size"]],
                     mean(bounds$last - bounds$first + 1), info = info)
  }
})

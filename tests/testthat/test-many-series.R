# Many series in one call: a list, and groups of a data.table or a dplyr
# data frame. Spreading them over workers is tested in test-parallel.R.

test_that("a list of series gives the list of their results", {
  series <- many_series(60)
  names(series) <- paste0("s", seq_along(series))
  for (args in list(list(), list(tolerance = 0.2), list(max_half_width = 3),
                    list(na.rm = TRUE))) {
    expected <- lapply(series, function(x) do.call(vdpg, c(list(x), args)))
    expect_bits(do.call(vdpg, c(list(series), args)), expected)
  }
  # Elements of every kind that vdpg() takes, each with its own shape.
  mixed <- list(a = 1:5, b = Nile, c = matrix(cumsum(rnorm(40)), 20),
                d = c(x = 1, y = 4, z = 2), e = numeric(0))
  expect_identical(vdpg(mixed, 0.3, 4), lapply(mixed, vdpg, 0.3, 4))
  expect_identical(vdpg(list()), list())
  # Warnings name the element concerned.
  expect_warning(vdpg(list(1:4, c(1, NA, 3)), na.rm = FALSE),
                 "'x\\[\\[2\\]\\]' has missing values")
})

grouped_series <- function() {
  series <- many_series(30, seed = 2)
  list(groups = rep(seq_along(series), lengths(series)), values = unlist(series),
       expected = unlist(lapply(series, vdpg)))
}

test_that("grouped smoothing in data.table", {
  skip_if_not_installed("data.table")
  case <- grouped_series()
  # data.table's `[` works as data.table only for code that knows it (the
  # global environment does; this package's namespace does not).
  table <- data.table::data.table(g = case$groups, v = case$values)
  smoothed <- eval(quote(table[, list(s = vdar::vdpg(v)), by = "g"]),
                   list2env(list(table = table), parent = globalenv()))
  expect_bits(smoothed$s, case$expected)
})

test_that("grouped smoothing in dplyr", {
  skip_if_not_installed("dplyr")
  case <- grouped_series()
  frame <- data.frame(g = case$groups, v = case$values)
  smoothed <- dplyr::mutate(dplyr::group_by(frame, g), s = vdpg(v))
  expect_bits(smoothed$s, case$expected)
})

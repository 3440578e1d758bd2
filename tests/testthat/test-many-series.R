# Many series in one call: a list, groups of a data.table or a dplyr data
# frame, and chunks of series spread over the workers of a cluster.

many_series <- function(count, seed = 1) {
  set.seed(seed)
  lapply(seq_len(count), function(i) {
    n <- sample(c(0:3, 20:200), 1)
    switch(sample(3, 1), cumsum(rnorm(n)), rnorm(n), as.double(sample(-3:3, n, TRUE)))
  })
}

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

test_that("grouped smoothing in data.table and dplyr", {
  series <- many_series(30, seed = 2)
  groups <- rep(seq_along(series), lengths(series))
  values <- unlist(series)
  expected <- unlist(lapply(series, vdpg))
  if (requireNamespace("data.table", quietly = TRUE)) {
    # data.table's `[` works as data.table only for code that knows it (the
    # global environment does; this package's namespace does not).
    table <- data.table::data.table(g = groups, v = values)
    smoothed <- eval(quote(table[, list(s = vdar::vdpg(v)), by = "g"]),
                     list2env(list(table = table), parent = globalenv()))
    expect_bits(smoothed$s, expected)
  }
  if (requireNamespace("dplyr", quietly = TRUE)) {
    frame <- data.frame(g = groups, v = values)
    smoothed <- dplyr::mutate(dplyr::group_by(frame, g), s = vdpg(v))
    expect_bits(smoothed$s, expected)
  }
})

test_that("chunks of series smoothed on a local cluster of two workers", {
  if (!identical(Sys.getenv("NOT_CRAN"), "true")) {
    skip("the cluster test needs NOT_CRAN=true: it starts two R processes")
  }
  series <- many_series(40, seed = 3)
  cluster <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cluster))
  # The workers find the package where this process found it.
  # (.libPaths itself keeps the paths in its own environment, which would
  # travel with it as a copy: the call is evaluated on each worker.)
  parallel::clusterCall(cluster, eval, call(".libPaths", .libPaths()),
                        envir = globalenv())
  chunks <- split(series, rep(1:4, length.out = length(series)))
  smoothed <- parallel::parLapply(cluster, chunks, function(chunk) vdar::vdpg(chunk))
  expect_bits(unsplit(smoothed, rep(1:4, length.out = length(series))),
              vdpg(series))
})

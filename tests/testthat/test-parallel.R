# The recipes of ?vdar-parallel for smoothing many series on several
# workers, each run as the manual writes it on two local workers and
# compared with lapply() on the same named series: the values, every
# attribute and the list's names, an empty name and a repeated one
# included, for the default and for the cross-validated choice (whose
# attributes travel back too).

named_series <- function() {
  series <- many_series(40, seed = 3)
  names(series) <- paste0("s", seq_along(series))
  names(series)[c(7, 8)] <- c("", "s9")
  c(series, list(quarterly = ts(cumsum(rnorm(30)), start = 2000, frequency = 4),
                 labelled = c(a = 1, b = 5, c = 2, d = 8, e = 0)))
}

skip_unless_processes_allowed <- function() {
  if (!identical(Sys.getenv("NOT_CRAN"), "true")) {
    skip("the cluster tests need NOT_CRAN=true: they start two R processes")
  }
}

test_that("mclapply() on two forked workers keeps the names", {
  skip_unless_processes_allowed()
  skip_on_os("windows")
  series <- named_series()
  expect_bits(parallel::mclapply(series, vdpg, mc.cores = 2), lapply(series, vdpg))
  expect_bits(parallel::mclapply(series, vdpg, tolerance = "cv", mc.cores = 2),
              lapply(series, vdpg, tolerance = "cv"))
})

test_that("parLapply() on a PSOCK cluster of two workers, with the library path passed on", {
  skip_unless_processes_allowed()
  series <- named_series()
  cluster <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cluster))
  # tools/test.R installs the package in a library that only this session
  # searches (.libPaths()): without the path the workers would not find it,
  # or would find another copy.
  parallel::clusterCall(cluster, do.call, ".libPaths", list(.libPaths()))
  expect_identical(parallel::clusterCall(cluster, find.package, "vdar"),
                   rep(list(find.package("vdar")), 2))
  expect_bits(parallel::parLapply(cluster, series, vdar::vdpg), lapply(series, vdpg))
  expect_bits(parallel::parLapply(cluster, series, vdar::vdpg, tolerance = "cv"),
              lapply(series, vdpg, tolerance = "cv"))
})

test_that("future_lapply() and furrr's future_map() on two multisession workers", {
  skip_unless_processes_allowed()
  skip_if_not_installed("future.apply")
  series <- named_series()
  previous <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(previous))
  expect_bits(future.apply::future_lapply(series, function(x) vdar::vdpg(x)),
              lapply(series, vdpg))
  expect_bits(future.apply::future_lapply(series, function(x) vdar::vdpg(x, tolerance = "cv")),
              lapply(series, vdpg, tolerance = "cv"))
  skip_if_not_installed("furrr")
  expect_bits(furrr::future_map(series, function(x) vdar::vdpg(x)), lapply(series, vdpg))
  expect_bits(furrr::future_map(series, function(x) vdar::vdpg(x, tolerance = "cv")),
              lapply(series, vdpg, tolerance = "cv"))
})

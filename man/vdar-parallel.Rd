\name{vdar-parallel}
\alias{vdar-parallel}
\alias{vdar-many-series}
\title{Smoothing Many Series, on One Process or Several}
\description{
  \code{\link{vdpg}} smooths a list of series in one call, and the groups
  of a \pkg{data.table} or a \pkg{dplyr} data frame at the cost of that
  list.
  Many long series can be spread over workers with \pkg{parallel},
  \pkg{future.apply} or \pkg{furrr}, with the recipes below, which keep
  the list's names and give the same bits as \code{lapply()}; that pays
  only where smoothing a value costs more than sending it to a worker and
  back, as with \code{tolerance = "cv"}. A series must fit in memory.
}
\section{A list, or groups}{
  \code{vdpg(series)}, for a list \code{series}, is
  \code{lapply(series, vdpg)}: the list of the results, with the list's
  names, the arguments checked once and every condition naming its
  element (\code{'x[[3]]'}). Grouped, it costs what the list of the
  groups does:
  \preformatted{DT[, s := vdpg(v), by = g]                 # data.table
dplyr::mutate(dplyr::group_by(df, g), s = vdpg(v))}
}
\section{On several workers}{
  Each recipe gives the list that \code{lapply(series, vdpg)} gives,
  \code{identical()} to it, names and attributes included (the package's
  tests run each on two local workers). Each hands every worker one chunk
  of the series, not one task per series, which would cost more than
  smoothing a short series. Further arguments of \code{vdpg()} go where
  \code{tolerance = "cv"} goes below.

  Forked workers (not on Windows), which start with this session's
  packages, library path and data, and send back only the results:
  \preformatted{smoothed <- parallel::mclapply(series, vdpg, mc.cores = 4)
smoothed <- parallel::mclapply(series, vdpg, tolerance = "cv", mc.cores = 4)}
  An error does not stop \code{mclapply()}: it warns, and every element of
  the failing worker's chunk comes back as a \code{"try-error"} object.

  A PSOCK cluster, local or on other machines with vdar installed
  (\code{makePSOCKcluster(c("host1", "host2"))}):
  \preformatted{cluster <- parallel::makePSOCKcluster(4)
parallel::clusterCall(cluster, do.call, ".libPaths", list(.libPaths()))
smoothed <- parallel::parLapply(cluster, series, vdar::vdpg, tolerance = "cv")
parallel::stopCluster(cluster)}
  The workers are new R processes: they search only the libraries R
  starts with, so a library set in this session with \code{.libPaths()}
  (or a copy of vdar installed there) must be passed on, as the second
  line does, calling \code{.libPaths()} on each worker.
  \code{clusterCall(cluster, .libPaths, paths)} looks the same but is not:
  it sends \code{.libPaths} with the environment holding its paths, and
  sets the paths of that copy only.

  Through \pkg{future}, whose plan chooses the workers: local processes
  (\code{multisession}, which passes this session's library path on
  itself), a cluster (\code{plan(cluster, workers = cluster)}, with the
  library path passed on as above) or a batch scheduler through
  \pkg{future.batchtools}:
  \preformatted{future::plan(future::multisession, workers = 4)
smoothed <- future.apply::future_lapply(series, function(x) vdar::vdpg(x, tolerance = "cv"))
smoothed <- furrr::future_map(series, function(x) vdar::vdpg(x, tolerance = "cv"))}
  Give them a small function that calls \code{vdar::vdpg()}, as here, not
  \code{vdpg} itself: \pkg{future} then sends the package's internal
  functions along with every chunk, which costs about 0.4 seconds a chunk
  on the machine below.
}
\section{When parallel pays}{
  A worker must be sent its series and send back the results; a forked
  worker only sends back. On the machine below that costs 17 to 36 ns a
  value, against 7.6 ns a value for the default smoother and about 660 ns
  a value for \code{tolerance = "cv"}. So with the default, one process is
  2.2 to 5.6 times as fast as 2 or 4 workers, whatever the method; with
  \code{"cv"}, 4 workers are 3.2 to 3.6 times as fast as one process.
  Starting a PSOCK cluster costs about 0.2 seconds more, once. From
  \code{Rscript bench/parallel.R} in the package's sources (400 series of
  10 000 values, median seconds of 5 runs, x86_64 Linux with 15 cores):
  \tabular{lrrr}{
    \bold{method} \tab \bold{workers} \tab \bold{default} \tab \bold{\code{"cv"}}\cr
    \code{lapply()}, one process \tab 1 \tab 0.030 \tab 2.64\cr
    \code{mclapply()} \tab 2 \tab 0.173 \tab 1.48\cr
    \code{mclapply()} \tab 4 \tab 0.119 \tab 0.79\cr
    \code{parLapply()}, PSOCK \tab 2 \tab 0.087 \tab 1.40\cr
    \code{parLapply()}, PSOCK \tab 4 \tab 0.067 \tab 0.74\cr
    \code{future_lapply()}, multisession \tab 2 \tab 0.152 \tab 1.49\cr
    \code{future_lapply()}, multisession \tab 4 \tab 0.131 \tab 0.83\cr
  }
  Parallel workers pay where smoothing a value costs several times more
  than shipping it: \code{"cv"}, or the default on a machine whose workers
  are cheap to reach. Where the series are produced on the workers (read
  from files there, say), nothing is shipped but the results.
}
\section{A series larger than memory}{
  The package smooths a series held in memory as one vector: a double
  vector of 8 bytes a value, and the call needs about 1.5 times that again
  with the default and 20 to 26 times with \code{tolerance = "cv"} (at a
  million values, by R's count, as \code{bench/parallel.R} measures it). It cannot smooth a longer series in chunks with the
  bits of one call. Every window is judged against a threshold that is
  the tolerance times the energy of the whole input (the sum of squared
  differences of neighbouring values), computed inside the native routine
  from the input it is given: a chunk has an energy of its own, and no
  tolerance given with a chunk makes its product with that energy round
  to the whole series' threshold in general. Windows whose energy lies
  near the threshold could change, and so would the windows near each
  chunk's ends, which an end cuts. The default tolerance depends on the
  whole series' length, and \code{"cv"} on all its values. Pieces
  smoothed one by one are a different smoother, each piece a series of
  its own.
}
\seealso{\code{\link{vdpg}}, \code{\link[parallel]{mclapply}},
  \code{\link[parallel]{parLapply}}, \code{vignette("vdar")}}
\examples{
series <- lapply(c(a = 1, b = 2, c = 3, d = 4), function(i) cumsum(rnorm(1000)))
workers <- if (.Platform$OS.type == "unix") 2L else 1L
smoothed <- parallel::mclapply(series, vdpg, mc.cores = workers)
identical(smoothed, lapply(series, vdpg))
\donttest{
cluster <- parallel::makePSOCKcluster(2)
parallel::clusterCall(cluster, do.call, ".libPaths", list(.libPaths()))
identical(parallel::parLapply(cluster, series, vdar::vdpg), smoothed)
parallel::stopCluster(cluster)
}
}

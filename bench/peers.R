# vdpg against the smoothers a statistician would bring, at their
# data-driven settings, on both halves of the panel (bench/panel.R) at
# every length. With the package and the peers installed (wavethresh,
# genlasso, flsa, lokern; see DESCRIPTION's Suggests), from the package's
# directory:
#
#   Rscript bench/peers.R [--ns=100,500,5000,1e5] [--genlasso-max-n=5000]
#                         [--out=vignettes/peers.csv]
#                         [--times-out=vignettes/peer-times.csv]
#   Rscript bench/peers.R --part=times
#
# It writes the row means over seeds of every peer's MSE (against the
# noiseless signal, in noise variances, over the values present) with the
# references of bench/panel-reference.csv, and prints, per half and n, each
# peer's row-mean MSE over the best single vdpg setting in hindsight, and
# their mean time per series (all run on one machine in one run, several
# series at a time: compare the times within a run only). About 15 minutes
# on 15 cores, most of it loess and genlasso. The mean seconds per series
# go to --times-out. --part=times measures only those, on the first seed of
# every row (a few minutes), and writes nothing else: rerun it whenever
# vdpg's columns are refreshed, so that its times come from the same run as
# the peers'.
#
# The peers, and how each chooses its setting from the data:
#   default, cv: vdpg(x, na.rm = TRUE) and vdpg(x, "cv", "cv", na.rm = TRUE)
#     from the installed package;
#   haar, daub8: translation-invariant wavelet thresholding (wavethresh:
#     the non-decimated transform wst(), the universal threshold applied
#     hard, as Coifman and Donoho's translation-invariant denoising does
#     (threshold()'s default is soft, which leaves blocks at 100 values
#     with 10 times the MSE), with the noise sd from the median absolute
#     deviation of the finest level and the levels from 3 up thresholded
#     (threshold()'s defaults), averaged over all shifts by AvBasis()), with
#     Haar and with the least-asymmetric Daubechies wavelet of 8 vanishing
#     moments. A length that is not a power of 2 is extended to the next
#     one symmetrically at both ends (the series, then its last values
#     reversed, then its first values reversed, so the periodic transform
#     meets no jump where it wraps), and the smooth cut back to n values;
#   fused_lasso: the fused lasso (flsa, its whole path) with the penalty
#     chosen by 5-fold cross-validation as genlasso's cv.trendfilter()
#     does it: fold k holds every 5th value from the (k + 1)-th, the
#     first and last values always train, a held-out value is predicted by
#     linear interpolation of the fit on the rest, and the penalty with the
#     smallest error wins (lambda.min), on a grid of 30 penalties
#     geometric from the smallest that fuses everything down to 1e-4 of it;
#   fused_lasso_genlasso: genlasso's own trendfilter(ord = 0) and
#     cv.trendfilter(k = 5), lambda.min: its path costs about n^2 (5 s at
#     5000 values, a path per fold) and is not run above --genlasso-max-n
#     (NA in the table: not feasible at 1e5, not a missing result);
#   runmed_best: runmed() (endrule "median") at the best single odd window
#     of a row in hindsight, windows 3 and 2 round(1.5^k) + 1 up to n / 2 (as
#     bench/defaults.R, with 3); the one peer that knows the truth;
#   lokern: lokerns(), the kernel estimator with local plug-in bandwidths;
#   smooth.spline: GCV, a knot at every value (its default of fewer knots
#     on long series cannot follow the panel's faster shapes);
#   supsmu: Friedman's super smoother with its cross-validated span;
#   loess: local quadratic, span chosen by AICc (Hurvich, Simonoff and
#     Tsai 1998: log(RSS / n) + 1 + 2 (tr + 1) / (n - tr - 2), tr the
#     trace of the smoother, exact below 1500 values and approximated
#     above) over spans 1, 0.75, 2^-1, 2^-2, ... down to 20 values.
# A series with missing values is given to each peer without them: at
# their positions to those that take positions (lokern, smooth.spline,
# supsmu, loess), as contiguous values to the others.
local({
  here <- "bench"
  script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
  if (length(script)) here <- dirname(script[1])
  for (frame in rev(sys.frames())) {
    if (!is.null(frame$ofile)) {
      here <- dirname(frame$ofile)
      break
    }
  }
  if (!exists("panel_series")) source(file.path(here, "panel.R"))
})
for (pkg in c("wavethresh", "genlasso", "flsa", "lokern")) {
  if (!requireNamespace(pkg, quietly = TRUE)) {
    stop("bench/peers.R needs the package ", pkg, " (install.packages(\"",
         pkg, "\"))")
  }
}

# f(values, positions) on the values present, NA put back where missing.
on_present <- function(f) {
  function(x) {
    present <- which(!is.na(x))
    out <- rep(NA_real_, length(x))
    out[present] <- f(as.double(x[present]), present)
    out
  }
}

symmetric_extension <- function(y) {
  n <- length(y)
  extra <- 2^ceiling(log2(n)) - n
  tail <- ceiling(extra / 2)
  head <- extra - tail
  c(y, rev(y)[seq_len(tail)], rev(y[seq_len(head)]))
}
ti_wavelet <- function(filter_number, family) {
  on_present(function(y, i) {
    if (length(y) < 4) return(y)
    transform <- wavethresh::wst(symmetric_extension(y),
                                 filter.number = filter_number, family = family)
    wavethresh::AvBasis(wavethresh::threshold(transform, type = "hard"))[seq_along(y)]
  })
}

# Held-out values predicted by linear interpolation of a fit on the rest.
fused_lasso_cv <- on_present(function(y, i, folds = 5, count = 30) {
  n <- length(y)
  if (n < 3 * folds) return(y)
  fuse_all <- max(abs(cumsum(y - mean(y))))
  if (!(fuse_all > 0)) return(y)
  # Increasing: flsaGetSolution() returns its rows in that order whatever
  # the order asked for.
  penalties <- fuse_all * 10^seq(-4, 0, length.out = count)
  fold <- (seq_len(n) - 1) %% folds
  fold[c(1, n)] <- NA
  error <- numeric(count)
  for (k in seq_len(folds) - 1) {
    test <- which(fold == k)
    train <- setdiff(seq_len(n), test)
    fits <- flsa::flsaGetSolution(flsa::flsa(y[train]), lambda2 = penalties)
    for (j in seq_len(count)) {
      predicted <- stats::approx(train, fits[j, ], xout = test)$y
      error[j] <- error[j] + sum((predicted - y[test])^2)
    }
  }
  best <- penalties[which.min(error)]
  as.vector(flsa::flsaGetSolution(flsa::flsa(y), lambda2 = best))
})

genlasso_cv <- on_present(function(y, i) {
  path <- genlasso::trendfilter(y, ord = 0)
  # It reports each fold on the console.
  utils::capture.output(cv <- genlasso::cv.trendfilter(path, k = 5))
  as.vector(stats::coef(path, lambda = cv$lambda.min)$beta)
})

loess_aicc <- on_present(function(y, i) {
  n <- length(y)
  spans <- c(1, 0.75, 2^-(1:20))
  spans <- spans[spans * n >= 20]
  trace <- if (n < 1500) "exact" else "approximate"
  best <- NULL
  for (span in spans) {
    fit <- stats::loess(y ~ i, span = span, degree = 2,
                        control = stats::loess.control(trace.hat = trace))
    tr <- fit$trace.hat
    aicc <- log(sum(fit$residuals^2) / n) + 1 + 2 * (tr + 1) / (n - tr - 2)
    if (is.finite(aicc) && (is.null(best) || aicc < best$aicc)) {
      best <- list(aicc = aicc, fitted = fit$fitted)
    }
  }
  if (is.null(best)) y else best$fitted
})

runmed_widths <- function(n) {
  k <- unique(c(3, 2 * round(1.5^(1:40)) + 1))
  k[k <= max(3, n / 2)]
}

genlasso_max_n <- 5000
peer_methods <- list(
  default = function(x) vdpg(x, na.rm = TRUE),
  cv = function(x) vdpg(x, "cv", "cv", na.rm = TRUE),
  haar = ti_wavelet(1, "DaubExPhase"),
  daub8 = ti_wavelet(8, "DaubLeAsymm"),
  fused_lasso = fused_lasso_cv,
  fused_lasso_genlasso = function(x) {
    if (length(x) > genlasso_max_n) stop("not feasible") else genlasso_cv(x)
  },
  lokern = on_present(function(y, i) lokern::lokerns(i, y, x.out = i)$est),
  smooth.spline = on_present(function(y, i) {
    stats::predict(stats::smooth.spline(i, y, all.knots = TRUE), i)$y
  }),
  supsmu = on_present(function(y, i) stats::supsmu(i, y)$y),
  loess = loess_aicc)

# A call shorter than this is repeated until the calls add up to it, and
# timed as their mean: the clock counts milliseconds, and a default call
# on 500 values about ten microseconds.
timed_seconds <- 0.05

# Every peer on one series: its MSE and seconds per call, and runmed's MSE
# at every window of its grid.
peer_scores <- function(s) {
  mse <- time <- stats::setNames(numeric(length(peer_methods)), names(peer_methods))
  for (name in names(peer_methods)) {
    method <- function() suppressWarnings(peer_methods[[name]](s$x))
    started <- proc.time()[["elapsed"]]
    mse[[name]] <- tryCatch(mse_present(method(), s), error = function(e) NA_real_)
    calls <- 1
    elapsed <- proc.time()[["elapsed"]] - started
    if (!is.na(mse[[name]])) {
      while (elapsed < timed_seconds) {
        method()
        calls <- calls + 1
        elapsed <- proc.time()[["elapsed"]] - started
      }
    }
    # No time for a peer not run (or stopped).
    time[[name]] <- if (is.na(mse[[name]])) NA else elapsed / calls
  }
  widths <- runmed_widths(sum(!is.na(s$x)))
  list(mse = mse, time = time, runmed = vapply(widths, function(k) {
    fit <- on_present(function(y, i) stats::runmed(y, k, endrule = "median"))
    mse_present(fit(s$x), s)
  }, 0))
}

peers_table <- function(half = c("tuning", "validation"), ns = panel_lengths,
                        reference = panel_reference(), cores = panel_cores()) {
  reference <- reference[reference$half %in% half & reference$n %in% ns, ]
  grid <- reference[c("kind", "half", "n", "seed")]
  scores <- panel_map(grid, function(s, row) peer_scores(s), cores)
  grid <- cbind(grid, t(vapply(scores, `[[`, scores[[1]]$mse, "mse")))
  times <- cbind(reference[c("half", "n")],
                 t(vapply(scores, `[[`, scores[[1]]$time, "time")))
  key <- paste(grid$kind, grid$n, sep = "\r")
  rows <- lapply(unique(key), function(k) {
    here <- which(key == k)
    runmed <- matrix(unlist(lapply(scores[here], `[[`, "runmed")),
                     ncol = length(here))
    ref <- reference[here, ]
    data.frame(kind = ref$kind[1], half = ref$half[1], n = ref$n[1],
               seeds = length(here),
               best_setting = mean(ref$best_setting),
               own_best = mean(ref$own_best),
               t(colMeans(grid[here, names(peer_methods)])),
               runmed_best = min(rowMeans(runmed)),
               check.names = FALSE)
  })
  table <- do.call(rbind, rows)
  rownames(table) <- NULL
  list(table = table, times = stats::aggregate(times[names(peer_methods)],
                                               times[c("half", "n")], mean))
}

print_peers <- function(result) {
  table <- result$table
  peers <- c(names(peer_methods), "runmed_best")
  cat("\nRow-mean MSE over the best single vdpg setting in hindsight:",
      "the median over rows (and the worst) per half and n\n")
  summary <- do.call(rbind, lapply(split(table, list(table$half, table$n),
                                         drop = TRUE), function(r) {
    ratio <- r[peers] / r$best_setting
    cells <- vapply(ratio, function(v) {
      if (all(is.na(v))) "not run" else
        sprintf("%.2f (%.3g)", stats::median(v), max(v))
    }, "")
    data.frame(half = r$half[1], n = r$n[1], t(cells), check.names = FALSE)
  }))
  summary <- summary[order(summary$half, summary$n), ]
  print(summary, row.names = FALSE)
  cat("\nPer row, over the best single vdpg setting in hindsight\n")
  for (h in unique(table$half)) for (n in sort(unique(table$n))) {
    r <- table[table$half == h & table$n == n, ]
    if (!nrow(r)) next
    cat(sprintf("\n%s, n = %s\n", h, format(n, scientific = FALSE)))
    shown <- data.frame(kind = r$kind, best = signif(r$best_setting, 3),
                        round(r[peers] / r$best_setting, 2),
                        check.names = FALSE)
    print(shown, row.names = FALSE)
  }
  cat("\nMean seconds per series, over the default's (in one run)\n")
  times <- result$times
  ratio <- round(times[names(peer_methods)] / times$default, 1)
  print(data.frame(times[c("half", "n")],
                   default_s = signif(times$default, 2), ratio,
                   check.names = FALSE), row.names = FALSE)
}

if (sys.nframe() == 0L) {
  args <- commandArgs(trailingOnly = TRUE)
  option <- function(name, default) {
    hit <- grep(paste0("^--", name, "="), args, value = TRUE)
    if (length(hit)) sub("^[^=]*=", "", hit[[1]]) else default
  }
  ns <- as.numeric(strsplit(option("ns", "100,500,5000,1e5"), ",")[[1]])
  genlasso_max_n <- as.numeric(option("genlasso-max-n", genlasso_max_n))
  out <- option("out", "vignettes/peers.csv")
  times_out <- option("times-out", "vignettes/peer-times.csv")
  times_only <- option("part", "all") == "times"
  started <- proc.time()[["elapsed"]]
  reference <- panel_reference()
  if (times_only) reference <- reference[reference$seed == 1, ]
  result <- peers_table(ns = ns, reference = reference)
  times <- result$times[order(result$times$half, result$times$n), ]
  utils::write.csv(cbind(times[1:2], signif(times[-(1:2)], 3)), times_out,
                   row.names = FALSE)
  written <- times_out
  if (times_only) {
    print(times, row.names = FALSE)
  } else {
    utils::write.csv(cbind(result$table[1:4], signif(result$table[-(1:4)], 4)),
                     out, row.names = FALSE)
    written <- c(out, written)
    print_peers(result)
  }
  cat(sprintf("\n%.0f s; written to %s (vdar %s)\n",
              proc.time()[["elapsed"]] - started,
              paste(written, collapse = " and "), packageVersion("vdar")))
}

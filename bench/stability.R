# How stable a smoother's choice is, and how well it predicts real data it
# has not seen. With the package installed, from the package's directory:
#
#   Rscript bench/stability.R
#
# prints both for vdpg's default and for vdpg(x, "cv", "cv"); or source it
# and call panel_stability(method) and real_holdout(method) with a method
# of your own (a function of x, which may hold NA, returning the smooth).
#
# Stability: for every 500-value series of the panel (bench/panel.R), the
# MSE against the truth over the first 499 values of the smooth of all 500
# and of the smooth of the first 499 alone; a series has moved when one is
# more than 1.5 times the other. Shown per half.
#
# Real series (shipping with R): held-out values, random 10% splits
# repeated. Each split sets 10% of the values, drawn from the second to
# the last but one, to NA and smooths the rest; a held-out value is
# predicted by linear interpolation of the smooth between the nearest
# values present on either side. The error is the sum over all splits of
# the squared prediction errors, shown relative to that of the raw data
# (the same interpolation of the values present): below 1 the smooth
# predicts better than the neighbours themselves.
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

panel_stability <- function(method, half = c("tuning", "validation"), n = 500,
                            seeds = panel_seeds, factor = 1.5,
                            cores = panel_cores()) {
  grid <- panel_grid(half, n, seeds)
  moves <- panel_map(grid, function(s, row) {
    kept <- seq_len(n - 1)
    shorter <- list(x = s$x[kept], truth = s$truth[kept])
    full <- suppressWarnings(method(s$x))[kept]
    c(all = mse_present(full, shorter),
      dropped = mse_present(suppressWarnings(method(shorter$x)), shorter))
  }, cores)
  grid$mse_all <- vapply(moves, `[[`, 0, "all")
  grid$mse_dropped <- vapply(moves, `[[`, 0, "dropped")
  grid$move <- pmax(grid$mse_all / grid$mse_dropped,
                    grid$mse_dropped / grid$mse_all)
  grid$moved <- grid$move > factor
  grid
}

print_stability <- function(stability, label, factor = 1.5) {
  cat(sprintf("\n%s: share of %d-value series whose MSE moves by more than %gx when the last value is dropped\n",
              label, stability$n[1], factor))
  for (h in unique(stability$half)) {
    s <- stability[stability$half == h, ]
    worst <- which.max(s$move)
    cat(sprintf("  %-10s %5.1f%% of %d series (%d kinds moved); largest %.2fx (%s, seed %d)\n",
                h, 100 * mean(s$moved), nrow(s), length(unique(s$kind[s$moved])),
                s$move[worst], s$kind[worst], s$seed[worst]))
  }
}

real_series <- function() {
  stocks <- EuStockMarkets
  list(LakeHuron = LakeHuron, WWWusage = WWWusage, BJsales = BJsales,
       beaver2.temp = datasets::beaver2$temp, sunspot.year = sunspot.year,
       Nile = Nile, lynx = lynx, log.lynx = log(lynx), co2 = co2,
       nottem = nottem, treering = treering, lh = lh, nhtemp = nhtemp,
       airmiles = airmiles, AirPassengers = AirPassengers,
       discoveries = discoveries, sunspot.month = sunspot.month,
       DAX = stocks[, "DAX"], USAccDeaths = USAccDeaths, ldeaths = ldeaths,
       austres = austres, UKDriverDeaths = UKDriverDeaths,
       JohnsonJohnson = JohnsonJohnson, beaver1.temp = datasets::beaver1$temp)
}

# The held-out error of a method relative to the raw data on one series.
holdout_ratio <- function(method, x, splits = 20, share = 0.1, seed = 1) {
  x <- as.vector(x)
  n <- length(x)
  set.seed(seed)
  errors <- c(method = 0, raw = 0)
  for (r in seq_len(splits)) {
    held <- sort(sample(2:(n - 1), max(1, round(share * n))))
    y <- x
    y[held] <- NA
    present <- which(!is.na(y))
    smooth <- as.vector(suppressWarnings(method(y)))
    predict <- function(v) stats::approx(present, v[present], xout = held)$y
    errors <- errors + c(sum((predict(smooth) - x[held])^2),
                         sum((predict(x) - x[held])^2))
  }
  errors[["method"]] / errors[["raw"]]
}

real_holdout <- function(method, series = real_series(), splits = 20,
                         share = 0.1, cores = panel_cores()) {
  ratio <- parallel::mclapply(series, function(x) {
    tryCatch(holdout_ratio(method, x, splits, share), error = function(e) NA)
  }, mc.cores = cores)
  data.frame(series = names(series), n = lengths(series),
             ratio = unlist(ratio), row.names = NULL)
}

if (sys.nframe() == 0L) {
  methods <- list(
    default = function(x) vdpg(x, na.rm = TRUE),
    cv = function(x) vdpg(x, "cv", "cv", na.rm = TRUE))
  real <- list()
  for (name in names(methods)) {
    print_stability(panel_stability(methods[[name]]), name)
    real[[name]] <- real_holdout(methods[[name]])$ratio
  }
  cat("\nReal series: held-out error (random 10% splits, 20 of them) relative",
      "to the raw data's\n")
  table <- data.frame(series = names(real_series()),
                      n = lengths(real_series()),
                      lapply(real, round, 2), row.names = NULL)
  print(table, row.names = FALSE)
  cat("medians:", paste(names(real), sprintf("%.2f", vapply(real, median, 0,
                                                             na.rm = TRUE)),
                        collapse = ", "), "\n")
}

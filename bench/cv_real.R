# The data-driven choice on real series that ship with R: random 10% of
# the values held out (20 splits per series), the rest smoothed with
# vdpg(x, "cv", "cv", na.rm = TRUE), and the held-out values predicted by
# linear interpolation of the smooth; printed as the mean squared
# prediction error over that of interpolating the raw values (below 1:
# the smooth predicts better than the data themselves). With the package
# installed:
#
#   Rscript bench/cv_real.R
suppressPackageStartupMessages(library(vdar))
series <- list(Nile = Nile, LakeHuron = LakeHuron, WWWusage = WWWusage,
               BJsales = BJsales, beaver2 = beaver2$temp,
               sunspot.year = sunspot.year, lynx = lynx, nottem = nottem,
               co2 = co2, AirPassengers = AirPassengers, ldeaths = ldeaths,
               Seatbelts = Seatbelts[, "DriversKilled"],
               EuStockMarkets = EuStockMarkets[, "DAX"])
held_out_error <- function(x, smoother, splits = 20) {
  x <- as.vector(x)
  n <- length(x)
  errors <- vapply(seq_len(splits), function(seed) {
    set.seed(seed)
    out <- sort(sample(2:(n - 1), round(0.1 * n)))
    y <- x
    y[out] <- NA
    smooth <- smoother(y)
    present <- which(!is.na(y))
    predicted <- stats::approx(present, smooth[present], xout = out)$y
    raw <- stats::approx(present, y[present], xout = out)$y
    c(mean((predicted - x[out])^2), mean((raw - x[out])^2))
  }, numeric(2))
  mean(errors[1, ]) / mean(errors[2, ])
}
cv <- function(y) as.vector(suppressWarnings(vdpg(y, "cv", "cv", na.rm = TRUE)))
default <- function(y) as.vector(suppressWarnings(vdpg(y, na.rm = TRUE)))
cat(sprintf("%-15s %6s %10s %10s\n", "series", "n", "cv / raw", "default / raw"))
for (name in names(series)) {
  x <- series[[name]]
  cat(sprintf("%-15s %6d %10.2f %10.2f\n", name, length(x),
              held_out_error(x, cv), held_out_error(x, default)))
}
# The Nile's drop of 1898: the share of the drop between the means of
# 1871-1897 and 1899-1920 that the smooth makes from 1896 to 1900 (1:
# within those four years; less: spread wider).
nile <- as.vector(vdpg(Nile, "cv", "cv"))
gap <- mean(Nile[1:27]) - mean(Nile[29:50])
cat(sprintf("Nile: share of the 1898 drop made from 1896 to 1900: %.2f\n",
            (nile[26] - nile[30]) / gap))

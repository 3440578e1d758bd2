# vdar on real data that ship with R: the annual flow of the Nile, the head
# accelerations of a simulated motorcycle crash and the elevations of a
# volcano. Prints a summary of each and draws three PNG pictures into the
# folder "vdar-demo" of the working directory.
library(vdar)

out_dir <- file.path(getwd(), "vdar-demo")
dir.create(out_dir, showWarnings = FALSE)
picture <- function(name, width = 900, height = 650) {
  path <- file.path(out_dir, name)
  grDevices::png(path, width = width, height = height, res = 110)
  path
}
paths <- character(0)

cat("Annual flow of the Nile at Aswan, 1871-1970 (datasets::Nile)\n")
smooth_nile <- vdpg(Nile)
widths_nile <- vdp2w(Nile)
print(round(cbind(flow = Nile, smoothed = smooth_nile,
                  half_width = widths_nile)[1:8, ], 1))
paths["nile"] <- picture("nile.png")
op <- par(mfrow = c(2, 1), mar = c(2.5, 4.5, 2, 1))
plot(Nile, col = "grey50", ylab = "flow (1e8 m^3)",
     main = "Nile: raw (grey) and smoothed by vdpg() (black)")
lines(smooth_nile, lwd = 2)
plot(as.vector(time(Nile)), widths_nile, type = "h", lwd = 3, col = "steelblue",
     xlab = "", ylab = "half-width",
     main = "widest acceptable half-width of each year, vdp2w()")
par(op)
invisible(dev.off())

cat("\nHead acceleration in a simulated motorcycle crash (MASS::mcycle)\n")
accel <- MASS::mcycle$accel
times <- MASS::mcycle$times
# The crash data are noisy throughout and hold isolated outliers: a larger
# tolerance than the default keeps single points from narrowing the windows.
smooth_accel <- vdpg(accel, tolerance = 0.2)
cat(sprintf("residual sd %.1f g of raw sd %.1f g\n",
            sd(accel - smooth_accel), sd(accel)))
paths["mcycle"] <- picture("mcycle.png")
plot(times, accel, col = "grey50", pch = 16, cex = 0.7,
     xlab = "time after impact (ms)", ylab = "acceleration (g)",
     main = "mcycle: vdpg(tolerance = 0.2) (black) and supsmu() (orange)")
lines(times, smooth_accel, lwd = 2)
lines(stats::supsmu(times, accel), col = "darkorange", lwd = 2, lty = 2)
invisible(dev.off())

cat("\nWidest acceptable half-width per column of datasets::volcano\n")
widths_volcano <- vdp2w(volcano, tolerance = 0.001, max_half_width = 20)
print(summary(as.vector(widths_volcano)))
paths["volcano"] <- picture("volcano.png", width = 1100, height = 520)
op <- par(mfrow = c(1, 2), mar = c(2, 2, 2.5, 1))
image(volcano, col = grDevices::terrain.colors(50), axes = FALSE,
      main = "volcano: elevation")
image(widths_volcano, col = grDevices::hcl.colors(20, "Blues 3", rev = TRUE),
      axes = FALSE, main = "vdp2w(): half-width in each column (dark: wide)")
par(op)
invisible(dev.off())

cat("\nPictures written:\n")
cat(paste0("  ", paths, "\n"), sep = "")

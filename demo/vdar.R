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
years <- as.vector(time(Nile))
smooth_nile <- vdpg(Nile)
# The window each year was really averaged over: vdp2w() gives only the
# first step of the rule, before peaks are trimmed and windows widened.
windows_nile <- vdpg_windows(Nile)
shown <- c(1:8, 36:46)
print(data.frame(year = years, flow = as.vector(Nile),
                 smoothed = round(as.vector(smooth_nile), 1),
                 from = years[windows_nile[, "first"]],
                 to = years[windows_nile[, "last"]],
                 values = windows_nile[, "last"] - windows_nile[, "first"] + 1)
      [shown, ], row.names = FALSE)
sizes <- windows_nile[, "last"] - windows_nile[, "first"] + 1
cat(sprintf(paste0("%d of the %d years are averaged over the full 19 years; ",
                   "the first and last nine over windows cut by the ends of ",
                   "the series, and %d others over narrower ones\n"),
            sum(sizes == 19), length(sizes),
            sum(sizes < 19) - 18))
# How much to smooth, chosen from the data by cross-validation.
print(vdpg_fit(Nile))
paths["nile"] <- picture("nile.png")
op <- par(mfrow = c(2, 1), mar = c(2.5, 4.5, 2, 1))
plot(Nile, col = "grey50", type = "o", pch = 16, cex = 0.5,
     ylab = "flow (1e8 m^3)",
     main = "Nile: vdpg() (black), supsmu() (orange)")
lines(smooth_nile, lwd = 2)
lines(stats::supsmu(years, Nile), col = "darkorange", lwd = 2, lty = 2)
plot(years, years, type = "n", ylim = c(-10, 10), xlab = "",
     ylab = "years before / after",
     main = "the window of each year, vdpg_windows(Nile)")
segments(years, years[windows_nile[, "first"]] - years,
         years, years[windows_nile[, "last"]] - years, lwd = 2)
abline(h = 0, lty = 3)
par(op)
invisible(dev.off())

cat("\nHead acceleration in a simulated motorcycle crash (MASS::mcycle)\n")
accel <- MASS::mcycle$accel
times <- MASS::mcycle$times
# vdpg() sees the order of the values only; supsmu() uses their times.
smooth_accel <- vdpg(accel)
windows_accel <- vdpg_windows(accel)
sizes <- windows_accel[, "last"] - windows_accel[, "first"] + 1
cat(sprintf("residual sd %.1f g of raw sd %.1f g; windows of %d to %d values\n",
            sd(accel - smooth_accel), sd(accel), min(sizes), max(sizes)))
paths["mcycle"] <- picture("mcycle.png")
plot(times, accel, col = "grey50", pch = 16, cex = 0.7,
     xlab = "time after impact (ms)", ylab = "acceleration (g)",
     main = "mcycle: vdpg() (black) and supsmu() (orange)")
lines(times, smooth_accel, lwd = 2)
lines(stats::supsmu(times, accel), col = "darkorange", lwd = 2, lty = 2)
invisible(dev.off())

cat("\nWidest acceptable half-width per column of datasets::volcano\n")
widths_volcano <- vdp2w(volcano, max_half_width = 20)
print(summary(as.vector(widths_volcano)))
paths["volcano"] <- picture("volcano.png", width = 1100, height = 520)
key <- grDevices::hcl.colors(20, "Blues 3", rev = TRUE)
layout(matrix(1:3, 1), widths = c(4, 4, 1))
op <- par(mar = c(1, 1, 3, 1))
image(volcano, col = grDevices::terrain.colors(50), axes = FALSE,
      main = "volcano: elevation")
image(widths_volcano, col = key, zlim = c(1, 20), axes = FALSE,
      main = "vdp2w(): half-width\nalong each column (left to right)")
par(mar = c(1, 0.5, 3, 3))
image(1, 1:20, matrix(1:20, 1), col = key, axes = FALSE, xlab = "", ylab = "")
mtext("half-width", side = 3, line = 0.6, cex = 0.8)
axis(4, at = c(1, 5, 10, 15, 20), las = 1)
par(op)
invisible(dev.off())

cat("\nPictures written:\n")
cat(paste0("  ", paths, "\n"), sep = "")

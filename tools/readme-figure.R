# Draws the README's picture, man/figures/quick-start.png, from the README's
# quick start. Run from the root of the tree with the package installed:
#   Rscript tools/readme-figure.R
library(vdar)
set.seed(1)
x <- rnorm(2000) + rep(c(0, 8, 2, 6), each = 500)
smoothed <- vdpg(x)
moving_average <- stats::filter(x, rep(1 / 19, 19))
near <- 440:560

grDevices::png(file.path("man", "figures", "quick-start.png"),
               width = 900, height = 420, res = 100)
op <- par(mfrow = c(1, 2), mar = c(4, 4, 2.5, 1), cex = 0.8)
plot(x, col = "grey60", pch = 16, cex = 0.3, xlab = "position", ylab = "x",
     main = "vdpg(x): jumps between quiet stretches")
lines(smoothed, lwd = 1.5)
rect(min(near), -4, max(near), 12, border = "firebrick")
plot(near, x[near], col = "grey60", pch = 16, cex = 0.6, xlab = "position",
     ylab = "x", main = "around the first jump (red box)")
lines(near, moving_average[near], col = "steelblue", lwd = 2, lty = 2)
lines(near, smoothed[near], lwd = 2)
legend("topleft", c("vdpg(x)", "moving average of 19"), lwd = 2,
       lty = c(1, 2), col = c("black", "steelblue"), bty = "n")
par(op)
invisible(grDevices::dev.off())

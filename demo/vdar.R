# Adaptive smoothing of two noisy real series that ship with R.
library(vdar)

cat("Annual flow of the Nile at Aswan, 1871-1970 (datasets::Nile)\n")
smooth_nile <- vdpg(Nile, tolerance = 0.05, max_half_width = 10)
print(round(cbind(flow = Nile, smoothed = smooth_nile)[1:12, ], 1))

cat("\nHead acceleration in a simulated motorcycle crash (MASS::mcycle)\n")
accel <- MASS::mcycle$accel
smooth_accel <- vdpg(accel, tolerance = 0.05, max_half_width = 10)
cat(sprintf("residual sd %.2f of raw sd %.2f\n",
            sd(accel - smooth_accel), sd(accel)))

cat("\nWidest acceptable half-width per column of datasets::volcano\n")
print(table(vdp2w(volcano, tolerance = 0.001, max_half_width = 20)))

# vdar where it wins and where it does not: a long simulated series whose
# level jumps between quiet stretches, beside the annual flow of the Nile,
# whose drop is too small for the windows to notice; then the head
# accelerations of a simulated motorcycle crash (unevenly spaced times) and
# the half-width map of a volcano. Prints a summary and a caption for each
# picture and draws the pictures into the folder "vdar-demo" of the working
# directory. Every number printed or drawn is computed here.
library(vdar)

out_dir <- file.path(getwd(), "vdar-demo")
dir.create(out_dir, showWarnings = FALSE)
picture <- function(name, width = 900, height = 650) {
  path <- file.path(out_dir, name)
  grDevices::png(path, width = width, height = height, res = 110)
  path
}
paths <- character(0)
# Prints a picture's caption and returns it wrapped to `width` characters,
# to be drawn beneath the picture.
caption <- function(name, text, width) {
  cat(strwrap(paste0(name, ": ", text), width = 76), sep = "\n")
  strwrap(text, width = width)
}
# Draws the caption's lines in the outer margin at the bottom.
draw_caption <- function(lines, cex) {
  mtext(lines, side = 1, outer = TRUE, line = seq_along(lines) - 0.5,
        adj = 0, cex = cex)
}
# Prints the rows `shown` of a data frame, with a row of "..." wherever
# rows are left out (before, between and after the rows shown).
print_with_gaps <- function(table, shown) {
  text <- format(table)
  text[] <- lapply(text, as.character)
  gap <- text[1, , drop = FALSE]
  gap[1, ] <- "..."
  pieces <- list()
  previous <- 0L
  for (row in shown) {
    if (row > previous + 1L) pieces[[length(pieces) + 1L]] <- gap
    pieces[[length(pieces) + 1L]] <- text[row, , drop = FALSE]
    previous <- row
  }
  if (previous < nrow(table)) pieces[[length(pieces) + 1L]] <- gap
  print(do.call(rbind, pieces), row.names = FALSE)
}
mse <- function(fit, truth) mean((fit - truth)^2)
half_width <- 10L
full_window <- 2L * half_width - 1L
# The smallest jump, in noise standard deviations, that narrows the widest
# window under the default tolerance.
narrowing_jump <- 2 * sqrt(2) * (half_width - 1)^0.25

cat("Where vdpg() wins: levels jumping between quiet stretches\n")
set.seed(2)
stretches <- sample(300:1500, 20, replace = TRUE)
levels <- cumsum(sample(c(-1, 1), 20, replace = TRUE) * runif(20, 5, 10))
truth <- rep(levels, stretches)
x <- truth + rnorm(length(truth))
i <- seq_along(x)
chosen_name <- "vdpg(x, \"cv\", \"cv\")"
runmed_name <- sprintf("runmed(x, %d)", full_window)
average_name <- sprintf("moving average of %d", full_window)
fits <- list(
  vdpg(x, "cv", "cv"),
  vdpg(x),
  runmed(x, full_window),
  vdpg(x, tolerance = 1, max_half_width = half_width),
  stats::predict(stats::smooth.spline(i, x), i)$y,
  stats::supsmu(i, x)$y)
names(fits) <- c(chosen_name, "vdpg(x)", runmed_name, average_name,
                 "smooth.spline()", "supsmu()")
errors <- sort(vapply(fits, mse, numeric(1), truth = truth))
print(data.frame(smoother = names(errors), mse = signif(errors, 3)),
      row.names = FALSE)
jump_sizes <- abs(diff(levels))
first_jump <- stretches[1]
near <- (first_jump - 60):(first_jump + 60)

cat("\nWhere it does not: the annual flow of the Nile at Aswan, 1871-1970\n")
years <- as.vector(time(Nile))
flow <- as.vector(Nile)
smooth_nile <- vdpg(Nile)
windows_nile <- vdpg_windows(Nile)
sizes <- windows_nile[, "last"] - windows_nile[, "first"] + 1
shown <- c(1:8, 24:34, 93:100)
print_with_gaps(data.frame(year = years, flow = flow,
                           smoothed = round(as.vector(smooth_nile), 1),
                           from = years[windows_nile[, "first"]],
                           to = years[windows_nile[, "last"]],
                           values = sizes), shown)
before <- years < 1898
drop <- mean(flow[before]) - mean(flow[!before])
noise <- stats::sd(diff(flow)) / sqrt(2)
as_moving_average <- sum(as.vector(smooth_nile) ==
                         vdpg(flow, tolerance = 1, max_half_width = half_width))
cat(sprintf(paste0("%d of the %d years are averaged over the full %d years, ",
                   "%d over windows cut by the ends of the series, and %d ",
                   "over narrower ones\n"),
            sum(sizes == full_window), length(sizes), full_window,
            2L * (half_width - 1L), sum(sizes < full_window) -
              2L * (half_width - 1L)))

winner <- names(errors)[1]
where_caption <- caption("where.png", sprintf(paste0(
  "Left, where vdpg() wins: %d values whose level jumps by %.1f to %.1f ",
  "noise sd between quiet stretches of %d to %d values. Of the six ",
  "smoothers in the table above, %s has the lowest mean squared error, ",
  "%.3f (%s %.3f, a moving average of %d values %.3f, smooth.spline() ",
  "%.3f, supsmu() %.3f); below, the first jump, which vdpg() keeps sharp ",
  "where the moving average and smooth.spline() smear it. Right, where it ",
  "does not: the Nile drops around 1898 by %.1f times its year-to-year ",
  "noise, below the %.1f that narrow a window of half-width %d, so ",
  "vdpg(Nile) is the %d-year moving average at %d of %d years and smears ",
  "the drop that supsmu() and runmed() follow; below, the window every ",
  "year was averaged over."),
  length(x), min(jump_sizes), max(jump_sizes), min(stretches),
  max(stretches), winner, errors[[winner]], runmed_name,
  errors[[runmed_name]], full_window, errors[[average_name]],
  errors[["smooth.spline()"]], errors[["supsmu()"]], drop / noise,
  narrowing_jump, half_width, full_window, as_moving_average, length(flow)),
  width = 150)
paths["where"] <- picture("where.png", width = 1200, height = 800)
op <- par(mfrow = c(2, 2), mar = c(2.5, 4.5, 2.5, 1),
          oma = c(length(where_caption) + 0.5, 0, 0, 0), cex = 0.75)
plot(x, col = "grey60", pch = 16, cex = 0.2, xlab = "", ylab = "x",
     main = "vdpg wins: jumps between quiet stretches")
lines(fits[[chosen_name]], lwd = 1)
rect(min(near), min(x[near]), max(near), max(x[near]), border = "firebrick")
plot(years, flow, col = "grey50", type = "o", pch = 16, cex = 0.5,
     xlab = "", ylab = "flow (1e8 m^3)",
     main = "vdpg does not win: the Nile's drop")
lines(years, smooth_nile, lwd = 2)
lines(stats::supsmu(years, flow), col = "darkorange", lwd = 2, lty = 2)
lines(years, runmed(flow, full_window), col = "firebrick", lwd = 1.5)
legend("topright", c("vdpg(Nile)", "supsmu()", "runmed()"), lwd = 2,
       lty = c(1, 2, 1), col = c("black", "darkorange", "firebrick"),
       bty = "n")
plot(near, x[near], col = "grey60", pch = 16, cex = 0.6, xlab = "",
     ylab = "x", main = "around the first jump (red box)")
lines(near, fits[[chosen_name]][near], lwd = 2)
lines(near, fits[[average_name]][near], col = "steelblue", lwd = 2, lty = 2)
lines(near, fits[["smooth.spline()"]][near], col = "forestgreen", lwd = 1.5)
legend("bottomleft", c(chosen_name, average_name, "smooth.spline()"),
       lwd = 2, lty = c(1, 2, 1), col = c("black", "steelblue", "forestgreen"),
       bty = "n")
plot(years, years, type = "n", ylim = c(-half_width, half_width), xlab = "",
     ylab = "years before / after",
     main = "the window of each year, vdpg_windows(Nile)")
segments(years, years[windows_nile[, "first"]] - years,
         years, years[windows_nile[, "last"]] - years, lwd = 2)
abline(h = 0, lty = 3)
draw_caption(where_caption, cex = 0.75)
par(op)
invisible(dev.off())

cat("\nHead acceleration in a simulated motorcycle crash (MASS::mcycle)\n")
accel <- MASS::mcycle$accel
times <- MASS::mcycle$times
smooth_accel <- vdpg(accel)
windows_accel <- vdpg_windows(accel)
sizes <- windows_accel[, "last"] - windows_accel[, "first"] + 1
gaps <- diff(times)
cat(sprintf(paste0("residual sd %.1f g of raw sd %.1f g; windows of %d to ",
                   "%d values; %d of the %d steps between times are 0, ",
                   "the longest is %.1f ms\n"),
            sd(accel - smooth_accel), sd(accel), min(sizes), max(sizes),
            sum(gaps == 0), length(gaps), max(gaps)))
mcycle_caption <- caption("mcycle.png", sprintf(paste0(
  "Where vdpg() does not win either: unevenly spaced times. vdpg() ",
  "averages by count, not by time, so its windows of %d to %d values ",
  "span more milliseconds where the times thin out and fewer where they ",
  "crowd (%d times repeated, steps of up to %.1f ms), and its line ",
  "(black) is jagged; supsmu() (orange) uses the times. For such data use ",
  "supsmu(), lowess() or smooth.spline()."),
  min(sizes), max(sizes), sum(gaps == 0), max(gaps)), width = 110)
paths["mcycle"] <- picture("mcycle.png", height = 700)
op <- par(mar = c(4, 4.5, 2.5, 1),
          oma = c(length(mcycle_caption) + 0.5, 0, 0, 0))
plot(times, accel, col = "grey50", pch = 16, cex = 0.7,
     xlab = "time after impact (ms)", ylab = "acceleration (g)",
     main = "mcycle: vdpg() (black) and supsmu() (orange)")
lines(times, smooth_accel, lwd = 2)
lines(stats::supsmu(times, accel), col = "darkorange", lwd = 2, lty = 2)
draw_caption(mcycle_caption, cex = 0.85)
par(op)
invisible(dev.off())

cat("\nWidest acceptable half-width per column of datasets::volcano\n")
largest <- 20L
widths_volcano <- vdp2w(volcano, max_half_width = largest)
print(summary(as.vector(widths_volcano)))
volcano_caption <- caption("volcano.png", sprintf(paste0(
  "The widest acceptable half-width (up to %d) of every element within ",
  "its column, one threshold over the matrix. The rows of the matrix run ",
  "from left to right, so each column is a horizontal line; the windows ",
  "narrow (light) where the elevation climbs fastest along the columns, ",
  "and %.0f%% of the elements get the largest."),
  largest, 100 * mean(widths_volcano == largest)), width = 150)
paths["volcano"] <- picture("volcano.png", width = 1100, height = 580)
key <- grDevices::hcl.colors(largest, "Blues 3", rev = TRUE)
layout(matrix(1:3, 1), widths = c(4, 4, 1))
op <- par(mar = c(1, 1, 3, 1),
          oma = c(length(volcano_caption) + 0.5, 0, 0, 0))
image(volcano, col = grDevices::terrain.colors(50), axes = FALSE,
      main = "volcano: elevation")
image(widths_volcano, col = key, zlim = c(1, largest), axes = FALSE,
      main = "vdp2w(): half-width\nalong each column (left to right)")
par(mar = c(1, 0.5, 3, 3))
image(1, seq_len(largest), matrix(seq_len(largest), 1), col = key,
      axes = FALSE, xlab = "", ylab = "")
mtext("half-width", side = 3, line = 0.6, cex = 0.8)
axis(4, at = unique(c(1, seq(5, largest, by = 5))), las = 1)
draw_caption(volcano_caption, cex = 0.75)
par(op)
layout(1)
invisible(dev.off())

cat("\nPictures written:\n")
cat(paste0("  ", paths, "\n"), sep = "")

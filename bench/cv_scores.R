# The data-driven choice on the panel of bench/panel.R, half by half: per
# length the median and worst row of "cv"'s MSE over the best single
# setting in hindsight and over the default, the rows worse than 1.1 times
# the default, and every row. With the package installed, from the tree's
# root:
#
#   Rscript bench/cv_scores.R [--half=tuning] [--n=100,500,5000,1e5] \
#     [--set='cv_huber = 2; cv_standard_errors = 0.5'] [--stability]
#
# --set changes tuning constants of R/cv_constants.R for the run (in the
# installed namespace, before the panel's processes fork): this is how
# each figure quoted in R/cv_constants.R was measured. Tune on the tuning
# half only; the validation half is for reporting.
# --stability also prints the share of the 500-value series whose MSE
# moves by more than 1.5 times when their last value is dropped.
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub("^[^=]*=", "", hit[[1]]) else default
}
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1]))
source(file.path(here, "panel.R"))
half <- strsplit(option("half", "tuning,validation"), ",")[[1]]
ns <- as.numeric(strsplit(option("n", "100,500,5000,1e5"), ",")[[1]])
setting <- option("set", "")
if (nzchar(setting)) {
  for (assignment in strsplit(setting, ";")[[1]]) {
    parts <- strsplit(assignment, "=")[[1]]
    name <- trimws(parts[1])
    value <- eval(parse(text = paste(parts[-1], collapse = "=")))
    utils::assignInNamespace(name, value, "vdar")
  }
}
cv <- function(x) vdpg(x, "cv", "cv", na.rm = TRUE)
result <- panel_compare(cv, half = half, ns = ns, label = "vdpg(x, \"cv\", \"cv\")")
rows <- result$rows[order(result$rows$half, result$rows$n, -result$rows$vs_best), ]
print(data.frame(half = rows$half, n = rows$n, kind = rows$kind,
                 vs_best = round(rows$vs_best, 2),
                 vs_default = round(rows$vs_default, 2)), row.names = FALSE)

if ("--stability" %in% args) {
  for (h in half) {
    grid <- panel_grid(h, 500)
    moved <- panel_map(grid, function(s, row) {
      present <- !is.na(s$x)
      full <- mse_present(suppressWarnings(cv(s$x)), s)
      n <- length(s$x)
      shorter <- list(x = s$x[-n], truth = s$truth[-n])
      dropped <- mse_present(suppressWarnings(cv(shorter$x)), shorter)
      max(full / dropped, dropped / full) > 1.5
    })
    cat(sprintf("%s half: %.1f%% of %d series of 500 values move by more than 1.5x when the last value is dropped\n",
                h, 100 * mean(unlist(moved)), nrow(grid)))
  }
}

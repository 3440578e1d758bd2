# The cv column of the peers' table (vignettes/peers.csv, written by
# bench/peers.R) rerun alone, the other columns kept: after a change to
# the data-driven choice, this refreshes its figures in minutes instead of
# rerunning every peer. The MSE is that of bench/peers.R (the row mean
# over seeds of mse_present(), on the same series of bench/panel.R). With
# the package installed, from the tree's root:
#
#   Rscript bench/cv_peers.R [--out=vignettes/peers.csv]
#
# It rewrites the column in place and prints the median and worst row of
# the column over the best single setting, per half and n.
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub("^[^=]*=", "", hit[[1]]) else default
}
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1]))
source(file.path(here, "panel.R"))
out <- option("out", "vignettes/peers.csv")
table <- utils::read.csv(out, check.names = FALSE, stringsAsFactors = FALSE)
ns <- sort(unique(table$n))
cv <- function(x) vdpg(x, "cv", "cv", na.rm = TRUE)
scores <- panel_mse(cv, half = c("tuning", "validation"), ns = ns)
rows <- stats::aggregate(scores["mse"], scores[c("kind", "n")], mean)
at <- match(paste(table$kind, table$n), paste(rows$kind, rows$n))
if (anyNA(at)) stop("rows of ", out, " missing from the panel")
table$cv <- signif(rows$mse[at], 4)
utils::write.csv(table, out, row.names = FALSE)
ratio <- table$cv / table$best_setting
summary <- stats::aggregate(list(ratio = ratio), table[c("half", "n")],
                            function(v) c(median = stats::median(v), worst = max(v)))
print(do.call(data.frame, summary), row.names = FALSE, digits = 3)
cat(sprintf("written to %s (vdar %s)\n", out, packageVersion("vdar")))

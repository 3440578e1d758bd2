# The choice rule: one standard error. The candidate of lowest score is
# found; every candidate whose mean paired difference of errors from it
# (value by value, d = e_k - e_lowest) is at most cv_standard_errors
# standard errors of that mean, sd(d) / sqrt(m) over the m values scored,
# counts as indistinguishable from it, and of those the smoothest is
# chosen: the largest mean number of values averaged, then the larger M,
# then the larger tolerance (ties there are candidates whose windows
# agree everywhere or nearly, whose fits hardly differ).
#
# No candidate wins by a tie of the scores themselves: values that a
# candidate cannot validate are scored by its own fit's distance from the
# values beyond the block (cv_score.R), so two candidates score alike only
# where their fits agree.
#
# Every mean and deviation is a fixed_sum(); the comparisons are of
# numbers that no rounding brings to an exact equality except where both
# sides are exactly 0 (two candidates with the same errors everywhere),
# which every platform forms alike.
#
# Returns the row of `table` chosen (NA with a reason when the data cannot
# tell: every candidate scoring exactly alike), the lowest, and the
# standard error used for each row.
cv_rule <- function(table, errors) {
  m <- nrow(errors)
  lowest <- which.min(table$score)
  # (Every column's sums by column_sums(): fixed_sum() of each, bit for
  # bit.)
  d <- errors - errors[, lowest]
  separated <- any(d != 0)
  mean_d <- column_sums(d) / m
  se <- sqrt(column_sums((d - rep(mean_d, each = m))^2) / (m - 1)) / sqrt(m)
  within <- mean_d <= cv_standard_errors * se
  if (!separated) {
    return(list(row = NA_integer_, lowest = lowest, se = se,
                fallback = "no candidate scored differently from the others"))
  }
  within[lowest] <- TRUE
  smooth_first <- order(-table$mean_size, -table$max_half_width,
                        -table$tolerance)
  row <- smooth_first[within[smooth_first]][1L]
  list(row = row, lowest = lowest, se = se, fallback = NA_character_)
}

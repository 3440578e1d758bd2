# Choosing max_half_width and tolerance from the data: tolerance = "cv"
# and max_half_width = "cv" in vdpg(), vdpg_windows() and vdpg_fit(). The
# steps, each in its own file (?vdpg_cv describes the whole):
#   cv_frame.R       the values scored, centred and scaled;
#   cv_noise.R       the noise's scale and correlation, and the block left
#                    out on each side;
#   cv_candidates.R  the candidates and the bound on their cost;
#   cv_score.R       every candidate's errors by h-block cross-validation;
#   cv_rule.R        the one-standard-error rule;
#   cv_constants.R   the tuning constants, each with the command that
#                    measured it;
#   cv_sums.R        the fixed-order sums every decision rests on.

# "cv" or NULL or a checked number; anything else is the usual error.
cv_tolerance_argument <- function(tolerance, call) {
  if (is_cv(tolerance)) return("cv")
  if (is.character(tolerance)) {
    stop_in(call, "'tolerance' must be a single non-negative number, NULL ",
            "for the default, or \"cv\"")
  }
  check_tolerance(tolerance, call)
}

cv_half_width_argument <- function(max_half_width, call) {
  if (is_cv(max_half_width)) return("cv")
  if (is.character(max_half_width)) {
    stop_in(call, "'max_half_width' must be a single whole number between ",
            "1 and .Machine$integer.max, or \"cv\"")
  }
  check_max_half_width(max_half_width, call)
}

is_cv <- function(value) {
  is.character(value) && length(value) == 1L && identical(value, "cv")
}

# Evaluates expr (a call of an exported function made on the user's
# behalf) so that its errors and warnings name the user's call instead.
# Warnings are collected, each message once, and returned with the value
# so that the caller can give them after all columns are done.
relay <- function(expr, call) {
  warnings <- character(0)
  value <- withCallingHandlers(
    tryCatch(expr, error = function(e) stop_in(call, conditionMessage(e))),
    warning = function(w) {
      warnings <<- union(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(value = value, warnings = warnings)
}

# The choice for one column of values (NA kept in place), with na.rm as
# the caller gives it. A column without missing values is chosen for as
# it is, with no copy of it.
cv_column_choice <- function(column, tolerance, max_half_width, na.rm) {
  gapped <- anyNA(column)
  kept <- if (na.rm && gapped) column[!is.na(column)] else column
  # min() and max() once, for the tests and the frame (NA where a value
  # is missing).
  usable <- length(kept) >= cv_shortest && (na.rm || !gapped)
  low <- if (usable) min(kept) else NA_real_
  high <- if (usable) max(kept) else NA_real_
  reason <- cv_unusable(kept, low, high)
  if (!is.na(reason)) return(cv_fallback(tolerance, max_half_width, reason))
  cv_choose(kept, tolerance, max_half_width, low, high)
}

# Why a series cannot be chosen for (NA when it can): too short for any
# value to be validated by others, values that are missing or infinite
# (the plain call then warns as it does), or values outside the range in
# which the smoother's threshold is defined, or so large that a window's
# sum could overflow (the plain call warns where one does). low and high
# are min(x) and max(x), NA where x holds a missing value.
cv_unusable <- function(x, low = min(x), high = max(x)) {
  n <- length(x)
  if (n < cv_shortest) {
    return(paste("fewer than", cv_shortest, "values: too few to validate a",
                 "choice"))
  }
  if (!is.finite(low) || !is.finite(high)) {
    return("missing or infinite values")
  }
  # (The first test of threshold_problems(), made here on low and high:
  # finite values of at most 2^490 in magnitude, of which one is at least
  # 2^-483 or all are equal, have nothing to find.)
  largest <- max(-low, high)
  moderate <- largest <= 2^490 && (largest >= 2^-483 || low == high)
  if ((!moderate && length(threshold_problems(x, n, default_tolerance(n, 10L)))) ||
      max(abs(high), abs(low)) > .Machine$double.xmax / (2 * n)) {
    return(paste("values outside the range in which the smoother's",
                 "threshold and window sums are defined"))
  }
  if (high == low) return("a constant series")
  NA_character_
}

# The stated fallback: the default max_half_width of 10 (or the given one)
# and the default tolerance (or the given one).
cv_fallback <- function(tolerance, max_half_width, reason, noise = NULL,
                        candidates = NULL) {
  M <- if (identical(max_half_width, "cv")) 10L else max_half_width
  tolerance <- if (identical(tolerance, "cv")) NULL else tolerance
  if (!is.null(candidates)) candidates$chosen <- FALSE
  if (is.null(noise)) noise <- list(sd = NA_real_, block = NA_integer_)
  list(tolerance = tolerance, max_half_width = M, candidates = candidates,
       noise = noise, rule = paste("fallback:", reason), fallback = reason)
}

# The choice for one series of finite values x (low and high its min()
# and max()). `tolerance` is "cv", NULL or a number and `max_half_width`
# "cv" or an integer.
cv_choose <- function(x, tolerance, max_half_width, low = min(x),
                      high = max(x)) {
  n <- length(x)
  search_width <- identical(max_half_width, "cv")
  search_tolerance <- identical(tolerance, "cv")
  frame <- cv_frame(x, low, high)
  noise_sd <- cv_noise_scale(frame)
  share <- noise_share(frame, n, noise_sd)
  factors <- if (search_tolerance) tolerance_ladder(share) else
    if (is.null(tolerance)) 1 else NA
  # The candidates by "M factor": their rows of the table, their windows,
  # and their errors once scored (the grid's are scored once, for the
  # refinement and again for the rule).
  rows <- list()
  windows <- list()
  scored <- list()
  add <- function(M, factor) {
    M <- as.integer(M)
    key <- paste(M, factor)
    if (!is.null(rows[[key]])) return(invisible())
    t <- if (is.na(factor)) tolerance else factor_tolerance(factor, n, M)
    # A factor whose tolerance reaches 1 is the moving average, tried as
    # such once.
    if (!is.na(factor) && is.finite(factor) && t >= 1 &&
        Inf %in% factors) return(invisible())
    cut <- frame_cut(frame, M)
    windows[[key]] <<- cut_windows(cut, t, M)
    rows[[key]] <<- list(
      max_half_width = M, tolerance = t,
      label = if (is.na(factor)) "given tolerance" else factor_label(factor),
      factor = factor)
    invisible()
  }
  m <- length(frame_cut(frame, 2L)$scored)
  column <- function(name) {
    unlist(lapply(rows, `[[`, name), use.names = FALSE)
  }
  choose <- function(block, rule = TRUE) {
    fresh <- setdiff(names(rows), names(scored))
    for (key in fresh) {
      cut <- frame_cut(frame, rows[[key]]$max_half_width)
      e <- cv_errors(cut, windows[[key]], block, noise_sd)
      # (Sums of integers, exact in any order.)
      scored[[key]] <<- list(errors = e$errors, size = sum(e$size),
                             validated = sum(e$validated))
    }
    # The new candidates' scores at once, each fixed_mean() of its errors.
    if (length(fresh)) {
      score <- column_sums(do.call(cbind, lapply(scored[fresh], `[[`,
                                                  "errors"))) / m
      for (k in seq_along(fresh)) scored[[fresh[k]]]$score <<- score[k]
    }
    table <- data.frame(max_half_width = column("max_half_width"),
                        tolerance = column("tolerance"),
                        label = column("label"), factor = column("factor"),
                        stringsAsFactors = FALSE)
    each <- unname(scored[names(rows)])
    table$score <- vapply(each, `[[`, 0, "score")
    table$mean_size <- vapply(each, `[[`, 0, "size") / m
    table$validated <- vapply(each, `[[`, 0, "validated") / m
    if (!rule) return(list(table = table, lowest = which.min(table$score)))
    errors <- do.call(cbind, lapply(each, `[[`, "errors"))
    c(list(table = table), cv_rule(table, errors))
  }
  widths <- if (search_width) cv_grid_widths(n) else max_half_width
  for (M in widths) for (f in factors) add(M, f)
  correlation <- pilot_correlation(frame, n, noise_sd)
  block <- noise_block(correlation)
  noise_sd <- marginal_noise_sd(noise_sd, correlation$rho, block)
  # The grid refined around its lowest score, then the rule over all.
  if (search_width || length(factors) > 1L) {
    grid <- choose(block, rule = FALSE)
    near <- cv_refinement(grid$table$max_half_width[grid$lowest],
                          grid$table$factor[grid$lowest], factors, n,
                          search_width)
    for (k in seq_len(nrow(near))) add(near$max_half_width[k], near$factor[k])
  }
  chosen <- choose(block)
  table <- chosen$table
  noise <- list(sd = noise_sd * frame$scale, block = block)
  # Scores and standard errors in the data's units (the frame's scale is a
  # power of 2: exact).
  candidates <- table[c("max_half_width", "tolerance", "label")]
  candidates$score <- table$score * frame$scale^2
  candidates$se <- chosen$se * frame$scale^2
  candidates$mean_size <- table$mean_size
  candidates$validated <- table$validated
  candidates$chosen <- seq_len(nrow(table)) %in% chosen$row
  if (is.na(chosen$row)) {
    return(cv_fallback(tolerance, max_half_width, chosen$fallback, noise,
                       candidates))
  }
  row <- table[chosen$row, ]
  chosen_tol <- if (!search_tolerance && is.null(tolerance)) NULL else
    row$tolerance
  chosen_width <- if (search_width) row$max_half_width else max_half_width
  rule <- paste0("lowest score within ", format(cv_standard_errors),
                 " standard error, smoothest",
                 if (block > 0) paste0("; ", block,
                                        " neighbours left out on each side"))
  list(tolerance = chosen_tol, max_half_width = chosen_width,
       candidates = candidates, noise = noise, rule = rule,
       fallback = NA_character_)
}

# The numeric tolerance that a choice stands for in a series of n values.
chosen_tolerance <- function(choice, n) {
  if (is.null(choice$tolerance)) {
    adaptive_tolerance(n, choice$max_half_width)
  } else choice$tolerance
}
# vdpg() and vdpg_windows() with "cv" for either argument. Each column is
# chosen for on its own, and its result is that of the exported function
# called with the chosen numbers; the chosen numbers are attached as the
# attributes "tolerance" and "max_half_width" (one value per column).
cv_smooth <- function(call, x, tolerance, max_half_width, na.rm,
                      windows = FALSE) {
  run <- if (windows) vdpg_windows else vdpg
  # A plain double vector is its own values: chosen for and smoothed with
  # no copy of it (the peak memory of a long series' choice).
  if (is.double(x) && is.null(attributes(x)) && !is.list(tolerance) &&
      !is.list(max_half_width)) {
    tolerance <- cv_tolerance_argument(tolerance, call)
    max_half_width <- cv_half_width_argument(max_half_width, call)
    na.rm <- check_na_rm(na.rm, call)
    # With missing values dropped, the values present are chosen for and
    # smoothed as vdpg() smooths them, the missing kept in place: one call
    # of the smoother on them alone, not first one on x, whose missing
    # values would make its threshold NaN and its result of no use.
    gapped <- na.rm && anyNA(x)
    present <- if (gapped) !is.na(x)
    kept <- if (gapped) .subset(x, present) else x
    choice <- cv_column_choice(kept, tolerance, max_half_width, na.rm)
    used <- chosen_tolerance(choice, length(kept))
    result <- relay(run(if (gapped && !windows) kept else x, used,
                        choice$max_half_width, na.rm), call)
    for (message in result$warnings) warn_in(call, message)
    result <- result$value
    if (gapped && !windows) {
      smoothed <- result
      result <- x
      result[present] <- smoothed
    }
    attr(result, "tolerance") <- as.double(used)
    attr(result, "max_half_width") <- as.integer(choice$max_half_width)
    return(result)
  }
  # The values of x as the package reads them, and the shape of its
  # result: with a half-width of 1 every window is the value alone. This
  # checks x first, as the ordinary call does.
  template <- relay(vdpg(x, tolerance = 1, max_half_width = 1, na.rm = na.rm),
                    call)$value
  tolerance <- cv_tolerance_argument(tolerance, call)
  max_half_width <- cv_half_width_argument(max_half_width, call)
  values <- template
  attributes(values) <- NULL
  d <- dim(template)
  nr <- if (length(d)) d[1L] else length(values)
  nc <- if (length(d)) prod(d[-1L]) else 1
  if (nr == 0 || nc == 0) {
    return(relay(run(x, 1, 1, na.rm), call)$value)
  }
  columns <- lapply(seq_len(nc), function(j) {
    column <- values[(j - 1) * nr + seq_len(nr)]
    choice <- cv_column_choice(column, tolerance, max_half_width, na.rm)
    n <- if (na.rm) sum(!is.na(column)) else length(column)
    choice$tolerance <- chosen_tolerance(choice, n)
    input <- if (nc == 1) x else column
    result <- relay(run(input, choice$tolerance, choice$max_half_width,
                        na.rm), call)
    list(choice = choice, result = result$value, warnings = result$warnings)
  })
  for (message in unique(unlist(lapply(columns, `[[`, "warnings")))) {
    warn_in(call, message)
  }
  if (nc == 1) {
    result <- columns[[1L]]$result
  } else if (windows) {
    result <- relay(vdpg_windows(x, 1, 1, na.rm), call)$value
    for (j in seq_len(nc)) result[, , j] <- columns[[j]]$result
  } else {
    result <- numeric(length(values))
    for (j in seq_len(nc)) {
      result[(j - 1) * nr + seq_len(nr)] <- columns[[j]]$result
    }
    attributes(result) <- attributes(template)
  }
  attr(result, "tolerance") <- vapply(columns, function(column) {
    as.double(column$choice$tolerance)
  }, 0)
  attr(result, "max_half_width") <- vapply(columns, function(column) {
    as.integer(column$choice$max_half_width)
  }, 0L)
  result
}

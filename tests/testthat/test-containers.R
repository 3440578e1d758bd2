# Containers hold plain numbers: every function gives on a container the
# values, windows, warnings and errors of its payload, and the results of
# vdpg() and vdp2w() keep the container's class and index. zoo and xts
# align `-`, `==` and `[` on their index, so any arithmetic done on the
# container instead of its payload shows here.

# What a call gives: its value (or NULL), its warnings and its error.
outcome <- function(expr) {
  warnings <- character(0)
  value <- withCallingHandlers(
    tryCatch(expr, error = function(e) structure(list(conditionMessage(e)),
                                                 class = "failed")),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  failed <- inherits(value, "failed")
  list(value = if (!failed) value, warnings = warnings,
       error = if (failed) value[[1]])
}

# The payload of a container: its doubles with dim and dimnames only.
payload_of <- function(x) {
  payload <- as.vector(unclass(x))
  d <- dim(x)
  if (!is.null(d)) {
    dim(payload) <- d
    dimnames(payload) <- dimnames(x)
  }
  payload
}

series_kinds <- function(n) {
  set.seed(n)
  noise <- cumsum(rnorm(n))
  with_inf <- noise
  with_inf[n %/% 2] <- Inf
  with_na <- noise
  with_na[3] <- NA
  spike <- rnorm(n)
  spike[n %/% 3] <- 1e160
  list(finite = noise, infinite = with_inf, missing = with_na,
       overflowing = spike)
}

containers <- function(values, columns) {
  dates <- as.Date("2020-01-01") + seq_len(nrow(values)) - 1
  cases <- list(
    ts = ts(values[, 1], start = 1990, frequency = 4),
    mts = ts(values, start = 1990, frequency = 12)
  )
  if (requireNamespace("zoo", quietly = TRUE)) {
    cases$zoo <- zoo::zoo(values[, 1], dates)
    cases$zooreg <- zoo::zooreg(values[, 1], start = 2000, frequency = 4)
    cases$zoo_columns <- zoo::zoo(values, dates)
  }
  if (requireNamespace("xts", quietly = TRUE)) {
    cases$xts <- xts::xts(values[, 1, drop = FALSE], dates)
    cases$xts_columns <- xts::xts(values, dates)
  }
  cases
}

test_that("containers give the values, windows, warnings and errors of their payload", {
  skip_if_not_installed("zoo")
  skip_if_not_installed("xts")
  n <- 40
  compared <- 0
  kinds <- series_kinds(n)
  for (kind in names(kinds)) {
    values <- cbind(a = kinds[[kind]], b = rev(kinds[[kind]]),
                    c = cumsum(rnorm(n)))
    for (container in names(containers(values))) {
      x <- containers(values)[[container]]
      payload <- payload_of(x)
      for (call in list(quote(vdpg(X)), quote(vdpg(X, 0.2, 5)),
                        quote(vdpg(X, Inf, 3)), quote(vdpg(X, na.rm = TRUE)),
                        quote(vdp2w(X)), quote(vdp2w(X, 0.2, 5)),
                        quote(vdpg_windows(X)), quote(vdpg_windows(X, 0.2, 5)),
                        quote(vdpg_windows(X, na.rm = TRUE)))) {
        info <- paste(container, kind, deparse(call))
        on_container <- outcome(eval(do.call(substitute, list(call, list(X = x)))))
        on_payload <- outcome(eval(do.call(substitute, list(call, list(X = payload)))))
        expect_identical(on_container$warnings, on_payload$warnings, info = info)
        expect_identical(on_container$error, on_payload$error, info = info)
        result <- on_container$value
        if (call[[1]] == quote(vdpg_windows)) {
          expect_identical(result, on_payload$value, info = info)
        } else {
          expect_identical(payload_of(result), on_payload$value, info = info)
          expect_identical(attributes(result)[names(attributes(x))],
                           attributes(x), info = info)
          expect_identical(class(result), class(x), info = info)
        }
        compared <- compared + 1
      }
    }
  }
  # 7 containers, 4 kinds of series, 9 calls.
  expect_identical(compared, 7 * 4 * 9)
})

test_that("the windows of zoo series reproduce vdpg()'s means", {
  skip_if_not_installed("zoo")
  x <- zoo::zoo(c(0, 3, 4, 2, 4, 3, 1, 0, 2))
  expect_silent(windows <- vdpg_windows(x, 0.2, 5))
  expect_identical(unname(windows[, 1]), c(1L, 2L, 3L, 4L, 4L, 5L, 6L, 7L, 7L))
  expect_identical(unname(windows[, 2]), c(1L, 2L, 3L, 5L, 6L, 7L, 8L, 9L, 9L))
  set.seed(30)
  for (case in 1:300) {
    n <- sample(3:40, 1)
    x <- zoo::zoo(cumsum(rnorm(n)), sort(runif(n)))
    tol <- runif(1)
    m <- sample(2:8, 1)
    windows <- vdpg_windows(x, tol, m)
    values <- zoo::coredata(x)
    means <- vapply(seq_len(n), function(i) {
      s <- 0
      for (k in windows[i, 1]:windows[i, 2]) s <- s + values[k]
      s / (windows[i, 2] - windows[i, 1] + 1)
    }, numeric(1))
    expect_identical(zoo::coredata(vdpg(x, tol, m)), means, info = paste("case", case))
  }
})

test_that("the examples of the containers' faults", {
  skip_if_not_installed("zoo")
  skip_if_not_installed("xts")
  dates <- as.Date("2024-01-01") + 0:5
  x <- xts::xts(c(1, 3, 2, 5, 4, 6), dates)
  expect_identical(vdpg_windows(x), vdpg_windows(matrix(c(1, 3, 2, 5, 4, 6))))
  # Inf * a positive energy: every window passes, silently.
  smoothed <- expect_silent(vdpg(zoo::zoo(c(1, 3, 2, 5, 4, 6)), Inf, 3))
  expect_identical(zoo::coredata(smoothed), vdpg(c(1, 3, 2, 5, 4, 6), Inf, 3))
  # -Inf next to Inf is no pair of the same sign.
  expect_warning(vdpg(zoo::zoo(c(1, -Inf, Inf, 2))), "infinite values")
  several <- zoo::zoo(cbind(a = c(1, 3, 2, 5), b = c(4, 4, 1, 0)), dates[1:4])
  expect_identical(zoo::coredata(vdp2w(several, 0.3, 3)),
                   vdp2w(zoo::coredata(several), 0.3, 3))
})

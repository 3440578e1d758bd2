# An interrupt (SIGINT) ends a long call within a fraction of a second. Each
# case runs in a child R process: it writes its pid once its data are
# ready, starts a call that would run for minutes and, when the interrupt
# arrives, writes how the call ended and when.

run_interrupted <- function(setup, call, signal_after = 2, allowed = 1.5) {
  dir <- tempfile("vdar-interrupt-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  pid_file <- file.path(dir, "pid")
  end_file <- file.path(dir, "end")
  script <- file.path(dir, "child.R")
  writeLines(c(
    sprintf(".libPaths(%s)", deparse1(.libPaths())),
    "library(vdar)",
    setup,
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(pid_file)),
    "outcome <- tryCatch({",
    paste0("  ", call, "; \"finished\""),
    "}, interrupt = function(condition) \"interrupted\")",
    "ended <- format(as.numeric(Sys.time()), digits = 17)",
    sprintf("writeLines(c(outcome, ended), %s)", deparse(end_file))
  ), script)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
          wait = FALSE, stdout = FALSE, stderr = FALSE)

  wait_for <- function(file, seconds) {
    deadline <- Sys.time() + seconds
    while (!file.exists(file) || length(readLines(file, warn = FALSE)) == 0) {
      if (Sys.time() > deadline) return(FALSE)
      Sys.sleep(0.05)
    }
    TRUE
  }
  if (!wait_for(pid_file, 30)) return("the child process did not start")
  pid <- as.integer(readLines(pid_file))
  on.exit(tools::pskill(pid, tools::SIGKILL), add = TRUE, after = FALSE)
  Sys.sleep(signal_after)
  if (file.exists(end_file)) {
    return("the call finished before the interrupt: make it longer")
  }
  signalled <- as.numeric(Sys.time())
  tools::pskill(pid, tools::SIGINT)
  if (!wait_for(end_file, 30)) return("the call went on for 30 s after the interrupt")
  end <- readLines(end_file)
  if (end[1] != "interrupted") return(paste("the call", end[1]))
  delay <- as.numeric(end[2]) - signalled
  if (delay > allowed) {
    return(sprintf("the call ended %.2f s after the interrupt", delay))
  }
  "interrupted in time"
}

test_that("an interrupt ends long calls of every routine", {
  # Child R processes, signalled in calls that would otherwise run for
  # minutes: not for a check on CRAN's machines. tools/test.R sets
  # NOT_CRAN, and so runs them.
  if (!identical(Sys.getenv("NOT_CRAN"), "true")) {
    skip("the interrupt tests need NOT_CRAN=true: they interrupt child R processes in calls that would run for minutes")
  }
  skip_on_os("windows")
  # Each call takes minutes: half-widths of millions on ten million values
  # for vdpg; for vdp2w windows of ten million on twenty million values
  # that alternate between 0 and 0.1, whose windows of one length all have
  # the same fresh sum, with the threshold on that of 1e7 - 2 terms (the
  # in-order sums, added one at a time): every window test of that length
  # is left to its fresh sum (a minute and a half here).
  zeros <- "x <- rep(0, 1e7)"
  ties <- paste(
    "x <- rep(c(0, 0.1), 1e7)",
    "in_order <- compiler::cmpfun(function(t, m) { s <- 0; for (k in seq_len(m)) s <- s + t; s })",
    "total <- in_order(0.1 * 0.1, 2e7 - 1); window <- in_order(0.1 * 0.1, 1e7 - 2)",
    "for (k in c(0, -1, 1, -2, 2)) { tol <- window / total * (1 + k * .Machine$double.eps); if (total * tol == window) break }",
    "stopifnot(total * tol == window)", sep = "; ")
  cases <- list(
    list(zeros, "vdpg(x, 0.1, 5e6)"),
    list(zeros, ".Call(\"vdpg\", x, 0.1, 5000000L, PACKAGE = \"vdar\")"),
    list(ties, "vdp2w(x, tol, 1e7)"),
    list(paste(ties, "; x <- matrix(x)"),
         ".Call(\"vdp2w\", x, tol, 10000000L, PACKAGE = \"vdar\")")
  )
  for (case in cases) {
    expect_identical(run_interrupted(case[[1]], case[[2]]), "interrupted in time",
                     info = case[[2]])
  }
})

# R-level fuzzer: calls the R functions vdpg() and vdp2w() and the native
# routines through .Call(..., PACKAGE = "vdar") with random arguments of
# every kind, and requires every call to end in a result or an R error.
# Where the straightforward methods of tests/reference/ can run on the same
# arguments, the native results must equal theirs bit for bit.
#
#   Rscript fuzz/r_fuzzer.R [--cases=N] [--seed=S] [--batch=B] [--installed=LIB]
#
# Cases are generated from the seed and their number alone, so any case can
# be replayed. They run in batches in child R processes: a crash ends the
# child, and the case it was working on is reported as a failure. Run from
# the repository's root. Ends with the line "N passed, N failed".
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[[1]]) else default
}
cases <- as.integer(option("cases", "2000"))
seed <- as.integer(option("seed", "20261222"))
batch <- as.integer(option("batch", "250"))
installed <- option("installed", "")
child <- option("child", "")

root <- normalizePath(".")
helpers_dir <- option("helpers", file.path(tempdir(), "fuzz-helpers"))

int_max <- .Machine$integer.max

random_double <- function(n) {
  pool <- c(NaN, NA, Inf, -Inf, -0, 0, 4.9e-324, 2.2e-308, 1e308, -1e308,
            1e-160, 1, -1, 0.1, 3)
  switch(sample(4, 1),
         rnorm(n),
         cumsum(rnorm(n)),
         as.double(sample(-3:3, n, replace = TRUE)),
         sample(pool, n, replace = TRUE))
}

random_x <- function() {
  n <- sample(c(0:3, sample(4:60, 1), sample(17:300, 1)), 1)
  switch(sample(17, 1),
    NULL,
    matrix(numeric(0), nrow = 0, ncol = sample(0:3, 1)),
    sample(c(TRUE, FALSE, NA), n, replace = TRUE),
    sample(c(-3L, 0L, 7L, NA, int_max, -int_max), n, replace = TRUE),
    random_double(n),
    random_double(n),
    random_double(n),
    as.character(random_double(n)),
    as.list(random_double(n)),
    seq_len(n),                                   # ALTREP compact sequence
    seq(2, by = 3, length.out = n),               # a double sequence
    matrix(numeric(0), nrow = sample(c(0, n), 1), ncol = sample(0:3, 1) * 0),
    matrix(random_double(n * 3), ncol = 3),
    array(random_double(n * 4), c(n, 2, 2)),
    array(random_double(n), n),                   # a dim of length 1
    force_dim(random_double(n), sample(list(c(n + 1L, 2L), c(2L, 3L, 4L), c(0L, 5L), 7L,
                                            c(-1L, 2L), c(NA_integer_, 1L)), 1)[[1]]),
    complex(real = random_double(n), imaginary = 1))
}

random_tolerance <- function() {
  switch(sample(10, 1),
    NULL, numeric(0), runif(1), c(runif(1), 5), c(0.1, NA, 3),
    sample(c(-1, 0, Inf, -Inf, NaN, NA, 1e-300, 1e308), 1),
    1L, "0.1", list(0.1), TRUE)
}

random_max_half_width <- function(n) {
  switch(sample(11, 1),
    NULL, NA_integer_, -int_max, sample(-3:3, 1), sample(4:(n + 10), 1),
    sample(c(int_max, int_max - 1L, 1e6L, 1e8L), 1),
    sample(c(2.5, 1e10, -1e10, NaN, Inf, 3), 1),
    "5", list(3L), TRUE, c(2L, 9L))
}

force_dim <- function(x, dim) {
  .Call("fuzz_force_dim", x, as.integer(dim), PACKAGE = "force_dim")
}

# Half of the cases are well formed (double data, double tolerances, a
# max_half_width the reference can reach), so that many results can be
# compared; the other half draw every argument from everything above.
make_case <- function(i) {
  set.seed(seed + i)
  if (runif(1) < 0.5) {
    n <- sample(c(0:3, sample(4:60, 1), sample(17:300, 1)), 1)
    x <- random_double(n)
    if (runif(1) < 0.5) dim(x) <- if (n %% 3 == 0) c(n %/% 3, 3) else c(n, 1)
    tolerance <- c(sample(c(runif(1), 0, 1, Inf, -1, NaN, 1e-3), 1), runif(sample(0:2, 1)))
    max_half_width <- sample(-2:(n + 10), 1)
    if (runif(1) < 0.3) max_half_width <- as.double(max_half_width)
    return(list(x = x, tolerance = tolerance, max_half_width = max_half_width))
  }
  x <- random_x()
  n <- if (is.null(x)) 0 else length(x)
  list(x = x, tolerance = random_tolerance(), max_half_width = random_max_half_width(n))
}

outcome <- function(expr) {
  tryCatch(list(value = suppressWarnings(expr)), error = function(e) list(error = conditionMessage(e)))
}

# Arguments under which the reference methods give a defined answer cheaply.
reference_applies <- function(case, routine) {
  x <- case$x
  m <- case$max_half_width
  if (!is.double(x) || !is.double(case$tolerance) || length(case$tolerance) < 1) return(FALSE)
  if (!(is.numeric(m) || is.logical(m)) || length(m) != 1 || is.na(m)) return(FALSE)
  m <- suppressWarnings(as.integer(m))
  if (is.na(m) || m < -2) return(FALSE)
  size <- if (routine == "vdp2w") {
    d <- dim(x)
    if (length(d) < 2 || any(is.na(d)) || any(d < 0) || length(x) < d[1] * d[2]) return(FALSE)
    d[1]
  } else length(x)
  m <= size + 10
}

# Returns "pass" or "fail", and how many native calls ended in a value, in
# an R error, and in a comparison with the reference.
run_case <- function(i) {
  case <- make_case(i)
  ok <- TRUE
  tally <- c(value = 0L, error = 0L, compared = 0L)
  for (routine in c("vdpg", "vdp2w")) {
    native <- outcome(.Call(routine, case$x, case$tolerance, case$max_half_width,
                            PACKAGE = "vdar"))
    wrapped <- outcome(do.call(routine, unname(case)))
    tally[if (is.null(native$error)) "value" else "error"] <-
      tally[if (is.null(native$error)) "value" else "error"] + 1L
    if (is.null(native$error) && reference_applies(case, routine)) {
      tally["compared"] <- tally["compared"] + 1L
      reference <- .Call(paste0("literal_", routine), case$x, case$tolerance,
                         as.integer(case$max_half_width), PACKAGE = "literal_windows")
      if (!identical(native$value, reference, num.eq = FALSE)) {
        cat(sprintf("case %d: %s differs from the reference\n", i, routine))
        ok <- FALSE
      }
    }
  }
  paste(if (ok) "pass" else "fail", i, paste(tally, collapse = " "))
}

if (nzchar(child)) {
  # A child: load everything, run its cases, record each as it ends.
  if (nzchar(installed)) .libPaths(c(installed, .libPaths()))
  library(vdar)
  dyn.load(file.path(helpers_dir, paste0("force_dim", .Platform$dynlib.ext)))
  dyn.load(file.path(helpers_dir, paste0("literal_windows", .Platform$dynlib.ext)))
  range <- as.integer(strsplit(child, ":")[[1]])
  log <- file(option("log", ""), open = "a")
  for (i in seq(range[1], range[2])) {
    writeLines(sprintf("start %d", i), log); flush(log)
    writeLines(run_case(i), log); flush(log)
  }
  close(log)
  quit(status = 0)
}

# The parent: build the helpers once, then run the children.
dir.create(helpers_dir, showWarnings = FALSE)
source(file.path(root, "tests", "reference", "build-reference.R"))
build_reference(root, helpers_dir)
invisible(file.copy(file.path(root, "fuzz", "force_dim.c"), helpers_dir,
                    overwrite = TRUE))
old <- setwd(helpers_dir)
system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "force_dim.c"), stdout = FALSE)
setwd(old)

log_file <- tempfile("fuzz-log-")
tally <- c(value = 0L, error = 0L, compared = 0L)
passed <- 0L
failed <- 0L
started <- Sys.time()
next_case <- 1L
while (next_case <= cases) {
  last <- min(cases, next_case + batch - 1L)
  system2(file.path(R.home("bin"), "Rscript"),
          c(shQuote(file.path(root, "fuzz", "r_fuzzer.R")),
            sprintf("--child=%d:%d", next_case, last), paste0("--seed=", seed),
            paste0("--log=", log_file), paste0("--helpers=", helpers_dir),
            if (nzchar(installed)) paste0("--installed=", normalizePath(installed))))
  lines <- if (file.exists(log_file)) readLines(log_file) else character(0)
  unlink(log_file)
  done <- grep("^(pass|fail) ", lines, value = TRUE)
  passed <- passed + sum(startsWith(done, "pass"))
  failed <- failed + sum(startsWith(done, "fail"))
  starts <- as.integer(sub("^start ", "", grep("^start ", lines, value = TRUE)))
  fields <- strsplit(done, " ")
  finished <- as.integer(vapply(fields, `[`, "", 2))
  for (f in fields) tally <- tally + as.integer(f[3:5])
  crashed <- setdiff(starts, finished)
  if (length(crashed)) {
    cat(sprintf("case %d crashed the R process (seed %d)\n", crashed, seed))
    failed <- failed + 1L
    next_case <- crashed + 1L
  } else if (length(finished) == 0L) {
    cat("a child process ended before its first case\n")
    failed <- failed + 1L
    next_case <- last + 1L
  } else {
    next_case <- max(finished) + 1L
  }
}
cat(sprintf(paste("R-level fuzzing: %d cases in %.0f s, seed %d; native calls:",
                  "%d results, %d R errors, %d compared with the reference\n"),
            passed + failed, as.numeric(difftime(Sys.time(), started, units = "secs")),
            seed, tally[["value"]], tally[["error"]], tally[["compared"]]))
cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)

# Every argument the exported functions refuse, in one table: the call, the
# words of its error, and the function the error names (its call).

# An object carrying an attribute that R's own replacement functions would
# refuse, as C code can make it: the object is serialized with a
# placeholder attribute of the same length as `name`, whose name is then
# patched in the bytes. unserialize() attaches attributes as they come.
with_raw_attribute <- function(x, name, value) {
  placeholder <- strrep("q", nchar(name))
  attr(x, placeholder) <- value
  patched(x, placeholder, name)
}

# x with the string `from` replaced by `to` (of the same length) in its
# serialized bytes.
patched <- function(x, from, to) {
  bytes <- serialize(x, NULL)
  at <- grepRaw(from, bytes, fixed = TRUE)
  bytes[at:(at + nchar(to) - 1)] <- charToRaw(to)
  unserialize(bytes)
}

na_dim <- with_raw_attribute(c(1, 2, 3, 4), "dim", c(2L, NA))
character_dim <- with_raw_attribute(c(1, 2, 3, 4), "dim", c("2", "2"))
short_names <- with_raw_attribute(c(1, 2, 3, 4), "names", c("a", "b"))
long_dimnames <- with_raw_attribute(matrix(c(1, 2, 3, 4), 2), "dimnames",
                                    list(c("a", "b", "c"), NULL))
wrong_tsp <- patched(with_raw_attribute(structure(c(1, 2, 3, 4), class = "zz"),
                                        "tsp", c(1, 10, 1)), "zz", "ts")

argument_cases <- list(
  # x
  list(quote(f()), "argument \"x\" is missing"),
  list(quote(f("a")), "'x' must be numeric"),
  list(quote(f(1i)), "'x' must be numeric"),
  list(quote(f(factor(1:3))), "'x' must be numeric"),
  list(quote(f(Sys.Date() + 1:3)), "'x' must be numeric"),
  list(quote(f(matrix("a", 2, 2))), "'x' must be numeric"),
  list(quote(f(data.frame(a = letters[1:3]))), "must be numeric"),
  list(quote(f(na_dim)), "invalid 'dim' attribute"),
  list(quote(f(character_dim)), "invalid 'dim' attribute"),
  list(quote(f(short_names)), "names of 'x' do not fit"),
  list(quote(f(long_dimnames)), "dimnames of 'x' do not fit"),
  list(quote(f(wrong_tsp)), "time base \\(tsp\\) of 'x' does not fit",
       skip = "vdpg_windows"),
  # tolerance
  list(quote(f(1:5, tolerance = -1)), "'tolerance' must be a single non-negative"),
  list(quote(f(1:5, tolerance = -Inf)), "'tolerance' must be a single non-negative"),
  list(quote(f(1:5, tolerance = -1e-300)), "'tolerance' must be a single non-negative"),
  list(quote(f(1:5, tolerance = NA_real_)), "'tolerance' must be a single non-negative"),
  list(quote(f(1:5, tolerance = NA)), "'tolerance' must be a single non-negative"),
  list(quote(f(1:5, tolerance = NaN)), "'tolerance' must be a single non-negative"),
  list(quote(f(1:5, tolerance = "1")), "'tolerance' must be a single non-negative"),
  list(quote(f(1:5, tolerance = "0.1")), "'tolerance' must be a single non-negative"),
  list(quote(f(1:5, tolerance = c(0.1, 0.2))), "'tolerance' must be a single non-negative"),
  list(quote(f(1:5, tolerance = numeric(0))), "'tolerance' must be a single non-negative"),
  # max_half_width
  list(quote(f(1:5, max_half_width = 2.5)), "'max_half_width' must be a single whole number"),
  list(quote(f(1:5, max_half_width = 1.5)), "'max_half_width' must be a single whole number"),
  list(quote(f(1:5, max_half_width = 0)), "'max_half_width' must be a single whole number"),
  list(quote(f(1:5, max_half_width = -3)), "'max_half_width' must be a single whole number"),
  list(quote(f(1:5, max_half_width = NA)), "'max_half_width' must be a single whole number"),
  list(quote(f(1:5, max_half_width = NaN)), "'max_half_width' must be a single whole number"),
  list(quote(f(1:5, max_half_width = Inf)), "'max_half_width' must be a single whole number"),
  list(quote(f(1:5, max_half_width = 1e10)), "'max_half_width' must be a single whole number"),
  list(quote(f(1:5, max_half_width = "4")), "'max_half_width' must be a single whole number"),
  list(quote(f(1:5, max_half_width = c(2, 3))), "'max_half_width' must be a single whole number"),
  list(quote(f(1:5, max_half_width = integer(0))), "'max_half_width' must be a single whole number"),
  # na.rm, which vdp2w() does not have
  list(quote(f(1:4, na.rm = NA)), "'na.rm' must be TRUE or FALSE", skip = "vdp2w"),
  list(quote(f(1:4, na.rm = "yes")), "'na.rm' must be TRUE or FALSE", skip = "vdp2w"),
  list(quote(f(1:4, na.rm = c(TRUE, FALSE))), "'na.rm' must be TRUE or FALSE", skip = "vdp2w")
)

# The function a condition's call names.
condition_function <- function(expr) {
  condition <- tryCatch(expr, condition = identity)
  deparse(conditionCall(condition)[[1]])
}

test_that("bad arguments get clear errors that name the function", {
  checked <- 0
  for (name in c("vdpg", "vdp2w", "vdpg_windows")) {
    f <- get(name)
    for (case in argument_cases) {
      if (identical(case$skip, name)) next
      info <- paste(name, deparse(case[[1]]))
      expect_error(eval(case[[1]]), case[[2]], info = info)
      expect_identical(condition_function(eval(case[[1]])), "f", info = info)
      checked <- checked + 1
    }
  }
  expect_identical(checked, 3 * length(argument_cases) - 4)
})

test_that("the elements of a list of series are checked and named", {
  expect_error(vdpg(list(1:3, "a")), "'x\\[\\[2\\]\\]' must be numeric")
  expect_error(vdpg(list(na_dim)), "'x\\[\\[1\\]\\]' has an invalid 'dim'")
  expect_error(vdpg(list(1:3), tolerance = -1), "'tolerance' must be")
  expect_identical(condition_function(vdpg(list(1, "a"))), "vdpg")
  # vdpg() and vdpg_windows() take a list, vdp2w() does not.
  expect_error(vdp2w(list(1, 2)), "'x' must be numeric")
  expect_error(vdpg_windows(list(1, b = "a")), "'x\\[\\[\"b\"\\]\\]' must be numeric")
})

adaptive_cases <- list(
  list(quote(adaptive_tolerance("100")), "'n' must be a single finite non-negative number"),
  list(quote(adaptive_tolerance(c(10, 20))), "'n' must be a single"),
  list(quote(adaptive_tolerance(-1)), "'n' must be a single"),
  list(quote(adaptive_tolerance(NA_real_)), "'n' must be a single"),
  list(quote(adaptive_tolerance(Inf)), "'n' must be a single finite"),
  list(quote(adaptive_tolerance(100, 2.5)), "'max_half_width' must be"),
  list(quote(adaptive_tolerance(100, 0)), "'max_half_width' must be")
)

test_that("adaptive_tolerance() checks its arguments", {
  for (case in adaptive_cases) {
    info <- deparse(case[[1]])
    expect_error(eval(case[[1]]), case[[2]], info = info)
    expect_identical(condition_function(eval(case[[1]])), "adaptive_tolerance",
                     info = info)
  }
})

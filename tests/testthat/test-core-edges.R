# The edges the tests aim at (helper-edges.R) against the constants of the
# core that define them, read from the headers and sources of src/: from
# the tree under tools/test.R, from the tarball's copy under R CMD check.

test_that("the edges the tests aim at are the core's constants", {
  root <- source_root()
  if (!nzchar(root)) skip("the package's sources (src/) are not at hand")
  for (i in seq_len(nrow(core_edges))) {
    row <- core_edges[i, ]
    path <- file.path(root, "src", row$file)
    expect_true(file.exists(path),
                info = sprintf("%s: src/%s is gone; name the file that defines %s in helper-edges.R",
                               row$edge, row$file, row$constant))
    if (!file.exists(path)) next
    defined <- file_constants(path)
    expect_true(row$constant %in% names(defined),
                info = sprintf("%s: no constant %s in src/%s; name the one that took its place in helper-edges.R",
                               row$edge, row$constant, row$file))
    expect_identical(unname(defined[row$constant]), row$value,
                     info = sprintf("%s: %s of src/%s", row$edge, row$constant, row$file))
  }
})

test_that("constants are read as the compiler reads them", {
  path <- tempfile(fileext = ".h")
  writeLines(c("constexpr int kPlain = 4096;",
               "  constexpr int kShifted = 1 << 14;",
               "constexpr int kPairs = 8;",
               "constexpr int kTwice = 2 * kPairs;",
               "constexpr int kSum = (kPairs + 3) * 2 - 1;",
               "constexpr int kXor = 6 ^ 3;",
               "constexpr wide kOther = 5;",
               "// constexpr int kCommented = 7;"), path)
  expect_identical(as.list(file_constants(path))[c("kPlain", "kShifted", "kPairs", "kTwice", "kSum", "kXor")],
                   list(kPlain = 4096, kShifted = 16384, kPairs = 8, kTwice = 16,
                        kSum = 21, kXor = NA_real_))
  expect_false(any(c("kOther", "kCommented") %in% names(file_constants(path))))
})

# The router's choices (src/path_router.cpp), seen through the hook of
# tests/reference/core_hooks.cpp, on both sides of each condition of its
# table. The sizes are the core's, from helper-edges.R.

router_paths <- function(n, m) {
  .Call("router_paths", as.integer(n), as.integer(m), PACKAGE = "vdar_core_hooks")
}

search_names <- c("direct", "independent", "chains", "start chains")
means_names <- c("narrow", "stencil", "groups", "short")

test_that("each path is chosen on its side of the router's conditions", {
  skip_without_core_hooks()
  avx2 <- router_paths(1e6, 10)[["avx2"]] == 1L
  avx512 <- router_paths(1e6, 10)[["avx512"]] == 1L
  direct <- core_edge(if (avx512) "direct_widest_avx512" else "direct_widest")
  independent <- core_edge("search_independent_widest")
  compensated <- core_edge("compensated_from")
  per_reach <- core_edge("stencil_per_half_width")
  clipped <- core_edge("clipped_chains_from")
  short <- core_edge(if (avx512) "short_widest_avx512"
                     else if (avx2) "short_widest" else "short_widest_portable")
  stencil <- if (avx2) "stencil" else "groups"
  # The search beside the short means' edge (before the start chains).
  searched <- function(m) {
    if (m <= direct) "direct" else if (avx2 && m <= independent) "independent" else "chains"
  }
  # The short means from M = 3 to the widest for the processor at any n,
  # the stencil or the groups beyond.
  cases <- data.frame(
    n = c(1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6,
          per_reach * 100, per_reach * 100 - 1, 1e6, 1e6,
          1e6, 1e6, 7, 2 * short + 1, 1e6, 1e6),
    m = c(2, direct, direct + 1, independent, independent + 1,
          compensated - 1, compensated, 100, 100, 3, 2,
          short, short + 1, 3, short, clipped - 1, clipped),
    search = c("direct", "direct", if (avx2) "independent" else "chains",
               if (avx2) "independent" else "chains", "chains", "chains",
               "chains", "chains", "chains", "direct", "direct",
               searched(short), searched(short + 1), "direct",
               searched(short), "chains", "chains"),
    means = c("narrow", if (direct <= short) "short" else stencil,
              if (direct + 1 <= short) "short" else stencil,
              if (independent <= short) "short" else stencil,
              if (independent + 1 <= short) "short" else stencil,
              stencil, stencil, stencil, "groups", "short", "narrow",
              "short", stencil, "short", "short", stencil, stencil),
    compensated = c(rep(FALSE, 6), TRUE, rep(FALSE, 8),
                    clipped - 1 >= compensated, clipped >= compensated),
    stringsAsFactors = FALSE)
  # The start chains from their first M to the widest for the processor's
  # lanes, in place of the search above: both sides of each end.
  start_from <- core_edge("start_chains_from")
  start_widest <- core_edge(if (avx512) "start_chains_widest"
                            else if (avx2) "start_chains_widest_avx2"
                            else "start_chains_widest_portable")
  starts <- data.frame(
    n = 1e6, m = c(start_from - 1, start_from, start_widest, start_widest + 1),
    search = c("direct", "start chains", "start chains",
               if (avx2 && start_widest + 1 <= independent) "independent" else "chains"),
    means = NA_character_, compensated = FALSE, stringsAsFactors = FALSE)
  on_start_chains <- cases$m >= start_from & cases$m <= start_widest
  cases$search[on_start_chains] <- "start chains"
  cases <- rbind(cases, starts)
  # The clipped centres in chains from their edge on, never beside the
  # direct search or the start chains.
  cases$clipped_chains <- cases$m >= clipped &
    !cases$search %in% c("direct", "start chains")
  for (i in seq_len(nrow(cases))) {
    paths <- router_paths(cases$n[i], cases$m[i])
    info <- sprintf("n = %g, m = %d", cases$n[i], cases$m[i])
    expect_identical(search_names[paths[["search"]] + 1], cases$search[i], info = info)
    if (!is.na(cases$means[i])) {
      expect_identical(means_names[paths[["means"]] + 1], cases$means[i], info = info)
    }
    expect_identical(paths[["compensated"]] == 1L, cases$compensated[i], info = info)
    expect_identical(paths[["clipped_chains"]] == 1L, cases$clipped_chains[i],
                     info = info)
    # Fresh sums keep their chunks' totals on compensated prefixes, where
    # the lanes take them.
    expect_identical(paths[["kept_chunks"]] == 1L, cases$compensated[i] && avx2,
                     info = info)
    # Compensated blocks are filtered by their compensations' span too.
    expect_identical(paths[["compensated_bound"]] == 1L, cases$compensated[i],
                     info = info)
    expect_identical(paths[["exact_prefix"]], 1L, info = info)
    # The lanes' long fresh sums where there is AVX2, at any n and M; the
    # AVX-512 means only beside AVX2.
    expect_identical(paths[["long_window"]],
                     if (avx2) as.integer(core_edge("long_window")) else NA_integer_,
                     info = info)
    if (!avx2) expect_identical(paths[["avx512"]], 0L, info = info)
  }
  # No chunk totals where they and the compensations would not fit in one
  # buffer of INT_MAX doubles.
  longest <- core_edge("kept_chunks_longest")
  expect_identical(router_paths(longest, 1e6)[["kept_chunks"]], as.integer(avx2))
  expect_identical(router_paths(longest + 1, 1e6)[["kept_chunks"]], 0L)
  # The lanes follow the processor (x86 under Linux, where its flags can
  # be read).
  flags <- if (file.exists("/proc/cpuinfo")) {
    grep("^flags", readLines("/proc/cpuinfo", warn = FALSE), value = TRUE)
  }
  if (length(flags) && grepl("^(x86_64|i.86)$", R.version$arch)) {
    expect_identical(avx2, grepl("\\bavx2\\b", flags[[1]]))
  }
})

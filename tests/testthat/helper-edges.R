# The sizes at which the numeric core changes method or cuts its work, as
# the tests aim at them: a test that reaches for an edge reads it here,
# with core_edge(). Each is the value of a constant of src/, named in the
# same row; test-core-edges.R fails when the two disagree, so that a change
# in the core cannot leave the tests green but short of its edges. When a
# constant is renamed or moved, its row here is the one place to mend.
core_edges <- data.frame(
  edge = c("search_block", "search_block_per_half_width",
           "search_chains", "search_shortest_chain",
           "direct_widest", "direct_stretch",
           "means_batch", "means_group_lanes", "means_kept_steps",
           "stencil_per_half_width", "narrow_chunk",
           "search_independent_widest", "compensated_from",
           "compensated_block_per_half_width", "long_window",
           "clipped_chains_from", "compensated_blocks_per_stretch",
           "kept_chunks_longest",
           "short_widest", "short_widest_portable", "short_chunk",
           "direct_widest_avx512", "direct_versions",
           "start_block", "start_chains_versions", "start_chains_from",
           "start_chains_widest", "start_chains_widest_avx2",
           "start_chains_widest_portable",
           "kept_chunk_group", "kept_run_from", "compensation_stride",
           "long_window_chunk", "short_widest_avx512"),
  constant = c("kShortestBlock", "kBlockPerHalfWidth",
               "kChains", "kShortestChain",
               "kWidestDirect", "kDirectStretch",
               "kBatch", "kGroupLanes", "kKeptSteps",
               "kStencilPerReach", "kNarrowChunk",
               "kWidestIndependent", "kCompensatedFrom",
               "kCompensatedBlockPerHalfWidth", "kLongWindow",
               "kClippedChainsFrom", "kCompensatedBlocksPerStretch",
               "kKeptChunksLongest",
               "kWidestShort", "kWidestShortPortable", "kShortChunk",
               "kWidestDirectAvx512", "kDirectSearchWidest",
               "kStartBlock", "kStartChainsWidest", "kStartChainsFrom",
               "kWidestStartChains", "kWidestStartChainsAvx2",
               "kWidestStartChainsPortable",
               "kChunkGroup", "kChunkRunFrom", "kCompensationStride",
               "kLongWindowChunk", "kWidestShortAvx512"),
  file = c("search_blocks.cpp", "search_blocks.cpp",
           "search_prefixes.h", "half_width_search.cpp",
           "path_router.cpp", "window_steps.h",
           "window_bounds.h", "group_means.h", "group_means.h",
           "path_router.cpp", "narrow_window_means.cpp",
           "path_router.cpp", "path_router.cpp", "search_blocks.cpp",
           "path_router.cpp", "path_router.cpp", "search_blocks.cpp",
           "path_router.cpp",
           "path_router.cpp", "path_router.cpp", "short_window_means.cpp",
           "path_router.cpp", "window_steps.h",
           "start_chain_search.cpp", "window_steps.h", "path_router.cpp",
           "path_router.cpp", "path_router.cpp", "path_router.cpp",
           "long_window_energy.cpp", "long_window_energy.cpp",
           "search_prefixes.h", "window_steps.h", "path_router.cpp"),
  value = c(4096, 64, 8, 32, 4, 16384, 256, 16, 64, 64, 16384, 16, 8192, 4, 256,
            8192, 1, 2021161000, 3, 4, 16384, 6, 6, 256, 20, 5, 20, 11, 6,
            64, 16, 16, 256, 20),
  stringsAsFactors = FALSE)

core_edge <- function(edge) {
  value <- core_edges$value[core_edges$edge == edge]
  if (length(value) != 1) stop("no edge named '", edge, "' in helper-edges.R")
  value
}

# The folder of the package's sources, or "" where the tests run without
# them: the tree that tools/test.R names, or the unpacked tarball that
# R CMD check keeps in 00_pkg_src/ of its check folder.
source_root <- function() {
  candidates <- c(Sys.getenv("VDAR_SOURCE_ROOT", ""),
                  file.path(testthat::test_path(), "..", "..", "00_pkg_src", "vdar"))
  found <- candidates[nzchar(candidates) &
                        file.exists(file.path(candidates, "src"))]
  if (length(found)) found[[1]] else ""
}

# The value of every integer constant of a C++ file ("constexpr int NAME =
# EXPRESSION;" at the start of a line), in the order defined. Expressions
# may be integers, earlier constants of the file, + - * and parentheses, or
# one shift "A << B"; a constant written otherwise gets NA.
file_constants <- function(path) {
  lines <- readLines(path, warn = FALSE)
  pattern <- "^\\s*constexpr\\s+int\\s+(k\\w+)\\s*=\\s*([^;]+);"
  hits <- regmatches(lines, regexec(pattern, lines))
  hits <- hits[lengths(hits) == 3]
  values <- new.env()
  for (hit in hits) {
    value <- NA_real_
    if (grepl("^[0-9A-Za-z_ ()+*<-]+$", hit[[3]])) {
      expression <- sub("^\\s*(.+?)\\s*<<\\s*(.+?)\\s*$", "(\\1) * 2^(\\2)", hit[[3]])
      value <- tryCatch(eval(str2lang(expression), values, baseenv()),
                        error = function(e) NA_real_)
    }
    assign(hit[[2]], value, envir = values)
  }
  unlist(as.list(values))
}

# The hooks of tests/reference/core_hooks.cpp (the router's choices, the
# long windows' energies), built once a session from the package's
# sources, where they are at hand (source_root()).
core_hooks_available <- local({
  state <- NA
  function() {
    if (!is.na(state)) return(state)
    root <- source_root()
    reference <- file.path(testthat::test_path(), "..", "reference")
    script <- file.path(reference, "build-core-hooks.R")
    if (!nzchar(root) || !file.exists(script)) return(state <<- FALSE)
    build <- new.env()
    sys.source(script, envir = build)
    build$build_core_hooks(root, reference)
    state <<- TRUE
  }
})

skip_without_core_hooks <- function() {
  if (!core_hooks_available()) {
    skip("the package's sources (src/) are not at hand: no core hooks")
  }
}

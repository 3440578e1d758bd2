#!/usr/bin/env bash
# Builds the libFuzzer harness of the numeric core with clang's fuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, three times: as the
# package builds it (run-time dispatch to the AVX2 lanes where the
# processor has them), with VDAR_PORTABLE_ONLY (the portable path of every
# step), and forced to send every test the filter leaves open to the
# compensated prefixes (their fresh sums keeping chunk totals) and to
# search the centres whose windows reach an end in chains, at every
# max_half_width (as tools/forced/Makevars.chains-groups does). Runs the three side by side
# for a bounded time (first argument, seconds; default 120) on the workers
# the second argument gives (default 1; a third of them for each build, at
# least one). Exits non-zero on any finding.
#
#   fuzz/run-core-fuzzer.sh 120 2
set -euo pipefail
seconds=${1:-120}
jobs=${2:-1}
per_build=$(( jobs / 3 > 0 ? jobs / 3 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
build=$(mktemp -d)
CXX=${CXX_FUZZ:-clang++}

# The core is every source file of src/ except the R entry points; the
# reference's numeric part brings its own rounding rules from
# tests/reference/.
core=$(ls "$here"/../src/*.cpp | grep -v '/entry_points\.cpp$')
variants="dispatching portable compensated"
for variant in $variants; do
  case $variant in
    portable) defines="-DVDAR_PORTABLE_ONLY" ;;
    compensated) defines="-DVDAR_FORCE_COMPENSATED -DVDAR_FORCE_NO_EXACT_PREFIX -DVDAR_FORCE_CLIPPED_CHAINS" ;;
    *) defines="" ;;
  esac
  "$CXX" -std=c++17 -g -O1 -ffp-contract=off $defines \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -fno-omit-frame-pointer -I"$here/../src" \
    "$here/core_fuzzer.cpp" $core "$here/../tests/reference/literal_windows.cpp" \
    -o "$build/core_fuzzer_$variant"
done

run_variant() {  # run_variant NAME: in its own directory, with its corpus
  mkdir -p "$build/$1/corpus"
  cd "$build/$1"
  "$build/core_fuzzer_$1" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -max_len=2048 -jobs="$per_build" -workers="$per_build" \
    -print_final_stats=1 corpus > fuzz.log 2>&1
}

status=0
pids=""
for variant in $variants; do
  run_variant "$variant" & pids="$pids $!"
done
for pid in $pids; do
  wait "$pid" || status=1
done

summary=""
for variant in $variants; do
  cd "$build/$variant"
  # With -jobs, each worker writes its own fuzz-N.log.
  logs=$(ls fuzz-*.log 2> /dev/null || echo fuzz.log)
  cat $logs | grep -E 'ERROR|SUMMARY|crash-|Done' || true
  runs=$(cat $logs | awk '/stat::number_of_executed_units/ { n += $2 } END { print n + 0 }')
  found=$( (ls crash-* leak-* timeout-* oom-* 2> /dev/null || true) | wc -l)
  [ "$found" -eq 0 ] || status=1
  summary="$summary${summary:+; }$variant: $runs runs, $found findings"
done
echo "libFuzzer: $seconds s on $per_build worker(s) per build; $summary"
exit "$status"

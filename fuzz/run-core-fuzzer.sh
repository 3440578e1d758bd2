#!/usr/bin/env bash
# Builds the libFuzzer harness of the numeric core with clang's fuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, twice: as the package
# builds it (run-time dispatch to the AVX2 lanes where the processor has
# them) and with VDAR_PORTABLE_ONLY (the portable path of every step).
# Runs both side by side for a bounded time (first argument, seconds;
# default 120) on the workers the second argument gives (default 1; half
# of them for each build, at least one). Exits non-zero on any finding.
#
#   fuzz/run-core-fuzzer.sh 120 2
set -euo pipefail
seconds=${1:-120}
jobs=${2:-1}
per_build=$(( jobs / 2 > 0 ? jobs / 2 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
build=$(mktemp -d)
CXX=${CXX_FUZZ:-clang++}

# The core is every source file of src/ except the R entry points; the
# reference's numeric part brings its own rounding rules from
# tests/reference/.
core=$(ls "$here"/../src/*.cpp | grep -v '/entry_points\.cpp$')
for variant in dispatching portable; do
  defines=""
  [ "$variant" = portable ] && defines="-DVDAR_PORTABLE_ONLY"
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
run_variant dispatching & dispatching=$!
run_variant portable & portable=$!
wait "$dispatching" || status=1
wait "$portable" || status=1

summary=""
for variant in dispatching portable; do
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

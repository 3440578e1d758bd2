#!/usr/bin/env bash
# Builds the libFuzzer harness of the numeric core with clang's fuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs it for a
# bounded time (first argument, seconds; default 120) on as many workers
# as the second argument says (default 1). Exits non-zero on any finding.
#
#   fuzz/run-core-fuzzer.sh 120 2
set -euo pipefail
seconds=${1:-120}
jobs=${2:-1}
here=$(cd "$(dirname "$0")" && pwd)
build=$(mktemp -d)
CXX=${CXX_FUZZ:-clang++}

# The core is every source file of src/ except the R entry points; the
# reference's numeric part includes src/floating_point.h.
core=$(ls "$here"/../src/*.cpp | grep -v '/entry_points\.cpp$')
"$CXX" -std=c++17 -g -O1 -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -fno-omit-frame-pointer -I"$here/../src" \
  "$here/core_fuzzer.cpp" $core "$here/../tests/reference/literal_windows.cpp" \
  -o "$build/core_fuzzer"

mkdir -p "$build/corpus"
cd "$build"
status=0
./core_fuzzer -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=2048 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 corpus \
  > fuzz.log 2>&1 || status=$?
# With -jobs, each worker writes its own fuzz-N.log.
logs=$(ls fuzz-*.log 2> /dev/null || echo fuzz.log)
cat $logs | grep -E 'ERROR|SUMMARY|crash-|Done' || true
runs=$(cat $logs | awk '/stat::number_of_executed_units/ { n += $2 } END { print n + 0 }')
findings=$( (ls crash-* leak-* timeout-* oom-* 2> /dev/null || true) | wc -l)
echo "libFuzzer: $runs runs in $seconds s on each of $jobs workers, $findings findings"
[ "$findings" -eq 0 ] || status=1
exit "$status"

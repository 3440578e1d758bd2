#!/usr/bin/env bash
# Counts the valgrind error records, in the log files given, whose stack
# passes through vdar's code (invalid reads or writes, uses of
# uninitialised values, bad frees), and prints them.
set -euo pipefail
awk '
  /^==[0-9]+== *$/ { if (record != "" && record ~ /vdar\.so|vdar::|entry_points/) { print record; n++ } record = ""; next }
  /^==[0-9]+== (Invalid|Conditional jump|Use of uninitialised|Syscall param|Mismatched|Source and destination)/ { record = $0; next }
  record != "" { record = record "\n" $0 }
  END { if (record != "" && record ~ /vdar\.so|vdar::|entry_points/) { print record; n++ } print n + 0 " valgrind errors in vdar code" }
' "$@"

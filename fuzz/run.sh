#!/usr/bin/env bash
# Runs every fuzzer for FUZZ_SECONDS (default 60) over its kept corpus;
# new interesting inputs are added to fuzz/corpus/<name>.
set -euo pipefail
bin=$1
seconds=${FUZZ_SECONDS:-60}
root=$(cd "$(dirname "$0")" && pwd)
status=0
for f in "$bin"/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f" _fuzz)
  corpus="$root/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name ($seconds s)"
  "$f" -max_total_time="$seconds" -max_len=4096 -timeout=10 "$corpus" || status=1
done
exit $status

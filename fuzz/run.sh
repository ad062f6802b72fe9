#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzzing build (ORSEL_FUZZ, see cmake/Fuzzing.cmake) one
# after another, each for the given number of seconds. Corpora grow in fuzz/corpus-<target>/
# (not committed), starting from fuzz/seeds/<target>/; crashes and logs go to fuzz/out/.
# Usage: fuzz/run.sh <fuzz-build-dir> [seconds-per-target [target...]]   (default 60 s, all)
set -euo pipefail
build=${1:?usage: fuzz/run.sh <fuzz-build-dir> [seconds-per-target [target...]]}
seconds=${2:-60}
shift 2 || shift $#
only=("$@")
here=$(cd "$(dirname "$0")" && pwd)
out="$here/out"
mkdir -p "$out"

failed=0
for src in "$here"/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  exe="$build/fuzz/$name"
  [ -x "$exe" ] || { echo "no $exe: build the fuzz targets first (make fuzz)" >&2; exit 1; }
  corpus="$here/corpus-$name"
  mkdir -p "$corpus"
  status=0
  "$exe" "$corpus" "$here/seeds/$name" -max_total_time="$seconds" -max_len=8192 \
      -artifact_prefix="$out/$name-" -print_final_stats=1 >"$out/$name.log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$out/$name.log" | tail -1 | grep -o '[0-9]*$' || echo "?")
  echo "$name: exit $status, $seconds s, $runs executions, coverage $cov (log: $out/$name.log)"
  [ "$status" -eq 0 ] || failed=1
done
exit $failed

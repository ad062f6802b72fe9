#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer (ASan and UBSan on) and runs each for
# the given number of seconds, two at a time. Corpora grow in fuzz/corpus-<target>/ (not
# committed), starting from fuzz/seeds/<target>/; crashes are written to fuzz/out/.
# Usage: fuzz/run.sh [seconds-per-target [target...]]   (default 60 s, every target)
set -euo pipefail
seconds=${1:-60}
shift || true
only=("$@")
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="$here/out"
mkdir -p "$out"

sources=()
for dir in core config sources export; do
  for f in "$root/$dir"/*.cpp; do sources+=("$f"); done
done

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root")
targets=()
for src in "$here"/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  echo "building $name"
  clang++ "${flags[@]}" "$src" "${sources[@]}" -o "$out/$name"
  targets+=("$name")
done

run_one() {
  local name=$1
  local corpus="$here/corpus-$name"
  mkdir -p "$corpus"
  local status=0
  "$out/$name" "$corpus" "$here/seeds/$name" -max_total_time="$seconds" -max_len=8192 \
      -artifact_prefix="$out/$name-" -print_final_stats=1 >"$out/$name.log" 2>&1 || status=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" | grep -o '[0-9]*$' || echo "?")
  echo "$name: exit $status, $runs executions (log: $out/$name.log)"
  return $status
}

failed=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for name in "${targets[@]:i:2}"; do
    run_one "$name" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
done
exit $failed

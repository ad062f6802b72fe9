#!/usr/bin/env bash
# Runs every benchmark executable of a build folder, then orsel-decode as a whole process
# against md5sum (decode_ratio.sh), the window opening a 1,000,000-frame daily log against
# orsel-decode (window_scale.sh), orsel-decode against the local KISS server
# (live_connect.sh) and forwarding a log to the local telemetry database (sids_forward.sh).
# Usage: bench/run.sh <build-dir>
set -euo pipefail
build=${1:?usage: bench/run.sh <build-dir>}
here=$(cd "$(dirname "$0")" && pwd)

shopt -s nullglob
for exe in "$build"/bench/*_bench "$build"/bench/qt/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$exe" --benchmark_min_time=0.2
done

bash "$here/decode_ratio.sh" "$build"
bash "$here/window_scale.sh" "$build"
bash "$here/live_connect.sh" "$build"
bash "$here/sids_forward.sh" "$build"
# A server answering in 100 ms: the posts in flight at once keep it above 30 frames/s.
bash "$here/sids_forward.sh" "$build" 1000 100

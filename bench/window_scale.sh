#!/usr/bin/env bash
# The window at scale: with MAX_RECORDS = 1000000, a generated 1,000,000-frame daily log (a
# timestamp record before every frame, 94 MB) opened as from the command line until the
# chart is painted, against `orsel-decode FILE > /dev/null` on the same file in the same
# run; then chart redraws, a browser step and the resident memory of the loaded records
# (bench/qt/window_scale).
# Usage: bench/window_scale.sh <build-dir>
set -euo pipefail
build=${1:?usage: bench/window_scale.sh <build-dir>}
here=$(cd "$(dirname "$0")" && pwd)

decode="$build/cli/orsel-decode"
scale="$build/bench/qt/window_scale"
for exe in "$decode" "$scale"; do [ -x "$exe" ] || { echo "no $exe" >&2; exit 1; }; done
source "$here/timing.sh"
frames=1000000
log=$(bench_log bench_1m.kss "$frames" 1)

# Best of three runs, file in the page cache.
best_ns=$(best_of_three "$decode" "$log")
echo "== window at scale ($frames frames, MAX_RECORDS = $frames, offscreen)"
out=$(QT_QPA_PLATFORM=offscreen "$scale" "$log" "$frames" 2>/dev/null)
grep -v '^open_seconds=' <<<"$out"
open_s=$(sed -n 's/^open_seconds=//p' <<<"$out")
awk -v o="$open_s" -v d="$best_ns" 'BEGIN {
  printf "orsel-decode FILE > /dev/null: %.3f s\n", d / 1e9
  printf "open until painted: %.2f x orsel-decode (target: within 4x)\n", o / (d / 1e9) }'

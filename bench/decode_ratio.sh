#!/usr/bin/env bash
# Times orsel-decode as a whole process on a generated 1,000,000-frame KISS log (a text
# timestamp record before every 10 frames, 67 MB) against md5sum on the same file, in one
# run, and prints the ratio.
# Usage: bench/decode_ratio.sh <build-dir>
set -euo pipefail
build=${1:?usage: bench/decode_ratio.sh <build-dir>}
here=$(cd "$(dirname "$0")" && pwd)

decode="$build/cli/orsel-decode"
[ -x "$decode" ] || { echo "no $decode" >&2; exit 1; }
source "$here/timing.sh"
frames=1000000
log=$(bench_log bench_1m_every10.kss "$frames" 10)

# Best of three runs each, file in the page cache.
decode_ns=$(best_of_three env LC_ALL=C "$decode" --kiss "$log")
md5_ns=$(best_of_three md5sum "$log")
size=$(stat -c %s "$log")
echo "== orsel-decode end to end ($frames frames, $((size / 1000000)) MB, output to /dev/null)"
awk -v d="$decode_ns" -v m="$md5_ns" -v n="$frames" -v s="$size" 'BEGIN {
  printf "orsel-decode: %.3f s  %.0f frames/s  %.0f MB/s\n", d / 1e9, n / (d / 1e9), s / 1e6 / (d / 1e9)
  printf "md5sum:       %.3f s\n", m / 1e9
  printf "ratio:        %.2f x md5sum\n", d / m
}'

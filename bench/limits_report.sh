#!/usr/bin/env bash
# Times orsel-decode --limits FILE --report (all 24 channels limited) against a plain decode
# of the same 10,000,000-frame KISS log (a timestamp record before every 10 frames), in one
# run, and prints the ratio.
# Usage: bench/limits_report.sh <build-dir>
set -euo pipefail
source "$(dirname "$0")/timing.sh"
decode="${1:?usage: bench/limits_report.sh <build-dir>}/cli/orsel-decode"
[ -x "$decode" ] || { echo "no $decode" >&2; exit 1; }
limits=$(mktemp)
trap 'rm -f "$limits"' EXIT
frames=10000000
log=$(bench_log bench_10m_every10.kss "$frames" 10)
# Every channel limited (the captions from the CSV header), a good share of records outside.
"$decode" --kiss /dev/null | tr -d '\r' | tr ';' '\n' | tail -n +2 | while read -r caption; do
  [ -n "$caption" ] || continue
  printf '[%s]\nred_low = -30000\nyellow_low = -20000\nyellow_high = 20000\nred_high = 30000\n' \
    "$caption"
done >"$limits"

plain_ns=$(best_of_three env LC_ALL=C "$decode" --kiss "$log")
report_ns=$(best_of_three env LC_ALL=C "$decode" --kiss --limits "$limits" --report "$log" ||
  true)
episodes=$(LC_ALL=C "$decode" --kiss --limits "$limits" --report "$log" | wc -l || true)
echo "== orsel-decode --limits --report ($frames frames, all 24 channels limited, $((episodes - 1)) episodes)"
awk -v p="$plain_ns" -v r="$report_ns" 'BEGIN {
  printf "plain decode: %.3f s\n", p / 1e9
  printf "--report:     %.3f s\n", r / 1e9
  printf "ratio:        %.2f x plain decode\n", r / p
}'

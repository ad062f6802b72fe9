#!/usr/bin/env bash
# Times orsel-decode --limits FILE --report (all 24 channels limited) against a plain decode
# of the same 10,000,000-frame KISS log (a timestamp record before every 10 frames), best of
# three each, and prints the ratio. Three cases: values that jump about with limits that
# put about 60 % and about 5 % of them outside (millions of episodes, the worst case), and
# values that move smoothly with a few limits crossed now and then (thousands of episodes).
# Usage: bench/limits_report.sh <build-dir>
set -euo pipefail
source "$(dirname "$0")/timing.sh"
decode="${1:?usage: bench/limits_report.sh <build-dir>}/cli/orsel-decode"
[ -x "$decode" ] || { echo "no $decode" >&2; exit 1; }
limits=$(mktemp)
trap 'rm -f "$limits"' EXIT
frames=10000000

# Writes every channel's section (the captions from the CSV header): yellow beyond +-$1,
# red beyond +-$2, the temperature's beyond +-$3 and +-$4; persistence 1, 2, 3 in turn.
write_limits() {
  local c=0
  "$decode" --kiss /dev/null | tr -d '\r' | tr ';' '\n' | tail -n +2 | while read -r caption; do
    [ -n "$caption" ] || continue
    local yellow=$1 red=$2
    if [ "$c" -eq 0 ]; then yellow=$3 red=$4; fi
    printf '[%s]\nred_low = -%s\nyellow_low = -%s\nyellow_high = %s\nred_high = %s\n' \
      "$caption" "$red" "$yellow" "$yellow" "$red"
    printf 'persistence = %d\n' $((1 + c % 3))
    c=$((c + 1))
  done >"$limits"
}

# Times one case: its name, the log.
run_case() {
  local plain_ns report_ns episodes
  plain_ns=$(best_of_three env LC_ALL=C "$decode" --kiss "$2")
  report_ns=$(best_of_three env LC_ALL=C "$decode" --kiss --limits "$limits" --report "$2" ||
    true)
  episodes=$(LC_ALL=C "$decode" --kiss --limits "$limits" --report "$2" | wc -l || true)
  echo "== $1: $frames frames, all 24 channels limited, $((episodes - 1)) episodes"
  awk -v p="$plain_ns" -v r="$report_ns" 'BEGIN {
    printf "plain decode: %.3f s\n", p / 1e9
    printf "--report:     %.3f s\n", r / 1e9
    printf "ratio:        %.2f x plain decode\n", r / p
  }'
}

log=$(bench_log bench_10m_every10.kss "$frames" 10)
write_limits 20000 30000 20000 30000
run_case "values that jump about, about 60 % outside" "$log"
write_limits 31000 32767 31000 32767
run_case "values that jump about, about 5 % outside" "$log"
log=$(bench_log bench_10m_every10_smooth.kss "$frames" 10 smooth)
write_limits 19000 19800 9.5 9.9
run_case "values that move smoothly" "$log"

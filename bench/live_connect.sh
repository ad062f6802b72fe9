#!/usr/bin/env bash
# Times orsel-decode --connect as a whole process against the scripted KISS server on
# 127.0.0.1: frames per second through the live path (receive, deframe, daily log with
# one open, write and close per frame, decode, CSV line). The server builds its frames
# before it listens, so the time is the client's. Best of three runs.
# Usage: bench/live_connect.sh <build-dir> [frames]
set -euo pipefail
build=${1:?usage: bench/live_connect.sh <build-dir> [frames]}
frames=${2:-200000}
here=$(cd "$(dirname "$0")" && pwd)
decode="$build/cli/orsel-decode"
server="$here/../tests/live/kiss_server.py"
[ -x "$decode" ] || { echo "no $decode" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "frames $frames 512" >"$work/script.txt"

source "$here/timing.sh"
for _ in 1 2 3; do
  rm -rf "$work/logs" "$work/port"
  start_server "$work/port" "$server" --script "$work/script.txt" --timeout 120
  start=$(date +%s%N)
  LC_ALL=C "$decode" --connect "127.0.0.1:$(head -1 "$work/port")" --log-dir "$work/logs" \
    -o /dev/null
  end=$(date +%s%N)
  wait "$server_pid"
  keep_best $((end - start))
done
log_bytes=$(cat "$work"/logs/*_orsel.kss | wc -c)
echo "== orsel-decode --connect ($frames frames from a local server, output to /dev/null)"
awk -v d="$best_ns" -v n="$frames" -v b="$log_bytes" 'BEGIN {
  printf "orsel-decode --connect: %.3f s  %.0f frames/s  daily log %.1f MB\n", d / 1e9, n / (d / 1e9), b / 1e6
}'

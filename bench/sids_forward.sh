#!/usr/bin/env bash
# Times orsel-decode --sids as a whole process forwarding every frame of a 10,000-frame KISS
# log to the scripted telemetry database on 127.0.0.1, which answers every post with 200,
# at once or after DELAY_MS (a real database takes 100-300 ms): decode, queue on disk, one
# HTTP POST per frame (up to --sids-parallel at once), until the queue is empty.
# Best of three runs, each with a fresh queue.
# Usage: bench/sids_forward.sh <build-dir> [frames] [delay-ms]
set -euo pipefail
build=${1:?usage: bench/sids_forward.sh <build-dir> [frames] [delay-ms]}
frames=${2:-10000}
delay=${3:-0}
reply=200
[ "$delay" -gt 0 ] && reply="200/delay=$delay"
here=$(cd "$(dirname "$0")" && pwd)
decode="$build/cli/orsel-decode"
server="$here/../tests/forwarding/sids_server.py"
[ -x "$decode" ] || { echo "no $decode" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_kiss_log.py" "$work/frames.kss" "$frames"

source "$here/timing.sh"
for _ in 1 2 3; do
  rm -rf "$work/queue" "$work/port" "$work/posts.log"
  start_server "$work/port" "$server" --log "$work/posts.log" --timeout 300 --reply "$reply"
  start=$(date +%s%N)
  LC_ALL=C "$decode" --sids "http://127.0.0.1:$(head -1 "$work/port")/api/telemetry" \
    --norad-id 99999 --source BENCH --latitude 48.2 --longitude 16.4 \
    --sids-queue "$work/queue" --sids-wait 600 "$work/frames.kss" >/dev/null 2>"$work/err"
  end=$(date +%s%N)
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  posts=$(wc -l <"$work/posts.log")
  [ "$posts" -eq "$frames" ] || { echo "server got $posts posts, not $frames" >&2; cat "$work/err" >&2; exit 1; }
  keep_best $((end - start))
done
echo "== orsel-decode --sids ($frames frames of a KISS log to a local server answering after $delay ms)"
awk -v d="$best_ns" -v n="$frames" 'BEGIN {
  printf "orsel-decode --sids: %.3f s  %.0f frames/s\n", d / 1e9, n / (d / 1e9)
}'

#!/usr/bin/env bash
# The station archive at scale: a generated season of FRAMES frames (default 1,000,000),
# three stations, 30 % of the frames heard twice (archive_season.py). Measures the import
# against orsel-decode writing the same logs as CSV, the archive's bytes per reception, one
# day read back (--from/--to), one channel over the season in SQL, and reading it all back.
# Usage: bench/archive.sh <build-dir> [FRAMES]
set -euo pipefail
build=${1:?usage: bench/archive.sh <build-dir> [FRAMES]}
frames=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
decode=$build/cli/orsel-decode
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }
  echo "$(date +%s.%N) - $s" | bc; }

python3 "$here/archive_season.py" "$work/season" "$frames"
logs=("$work/season-A.kss" "$work/season-B.kss" "$work/season-C.kss")
csv=$(seconds "$decode" "${logs[@]}")
import=0
for s in A B C; do
  t=$(seconds "$decode" --archive "$work/a.sqlite" --import --station "$s" "$work/season-$s.kss")
  import=$(echo "$import + $t" | bc)
done
receptions=$(sqlite3 "$work/a.sqlite" "SELECT count(*) FROM receptions")
stored=$(sqlite3 "$work/a.sqlite" "SELECT count(*) FROM frames")
sqlite3 "$work/a.sqlite" "PRAGMA wal_checkpoint(TRUNCATE)" >/dev/null
bytes=$(stat -c %s "$work/a.sqlite")
day=$(sqlite3 "$work/a.sqlite" "SELECT date(max(rx_first) / 1000 - 86400, 'unixepoch') FROM frames")
next=$(date -u -d "$day + 1 day" +%F)
one_day=$(seconds "$decode" --archive "$work/a.sqlite" --from "$day" --to "$next")
channel=$(seconds sqlite3 "$work/a.sqlite" \
  "SELECT date(rx_first / 1000, 'unixepoch'), min(obc_bus_voltage), max(obc_bus_voltage),
   avg(obc_bus_voltage) FROM frames GROUP BY 1")
all=$(seconds "$decode" --archive "$work/a.sqlite")
again=$(seconds "$decode" --archive "$work/a.sqlite" --import --station A "$work/season-A.kss")

echo "frames generated: $frames; archived: $stored frames, $receptions receptions"
echo "orsel-decode of the three logs to CSV: ${csv} s"
echo "import of the three logs: ${import} s = $(echo "scale=2; $import / $csv" | bc)x the CSV"
echo "archive: $bytes bytes = $(echo "$bytes / $receptions" | bc) bytes per reception"
echo "one day ($day) read back as CSV: ${one_day} s"
echo "one channel over the season in SQL (per-day min/max/mean): ${channel} s"
echo "the whole season read back as CSV: ${all} s"
echo "station A's log imported again (nothing new): ${again} s"

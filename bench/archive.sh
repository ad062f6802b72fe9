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

# Wall seconds of a command; its CPU seconds (user + system) go to $work/cpu, as the machine
# may be shared and wall times then grow with its load.
seconds() { /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
  { cat "$work/err"; exit 1; }
  local wall user sys; read -r wall user sys < "$work/time"
  echo "$user + $sys" | bc > "$work/cpu"; echo "$wall"; }
cpu() { cat "$work/cpu"; }

python3 "$here/archive_season.py" "$work/season" "$frames"
load=$(cut -d' ' -f1-3 /proc/loadavg)
logs=("$work/season-A.kss" "$work/season-B.kss" "$work/season-C.kss")
csv=$(seconds "$decode" "${logs[@]}"); csv_cpu=$(cpu)
import=0 import_cpu=0
for s in A B C; do
  t=$(seconds "$decode" --archive "$work/a.sqlite" --import --station "$s" "$work/season-$s.kss")
  import=$(echo "$import + $t" | bc) import_cpu=$(echo "$import_cpu + $(cpu)" | bc)
done
receptions=$(sqlite3 "$work/a.sqlite" "SELECT count(*) FROM receptions")
stored=$(sqlite3 "$work/a.sqlite" "SELECT count(*) FROM frames")
sqlite3 "$work/a.sqlite" "PRAGMA wal_checkpoint(TRUNCATE)" >/dev/null
bytes=$(stat -c %s "$work/a.sqlite")
day=$(sqlite3 "$work/a.sqlite" "SELECT date(max(rx_first) / 1000 - 86400, 'unixepoch') FROM frames")
next=$(date -u -d "$day + 1 day" +%F)
one_day=$(seconds "$decode" --archive "$work/a.sqlite" --from "$day" --to "$next"); day_cpu=$(cpu)
channel=$(seconds sqlite3 "$work/a.sqlite" \
  "SELECT date(rx_first / 1000, 'unixepoch'), min(obc_bus_voltage), max(obc_bus_voltage),
   avg(obc_bus_voltage) FROM frames GROUP BY 1"); channel_cpu=$(cpu)
summary=$(seconds sqlite3 "$work/a.sqlite" \
  "SELECT min(obc_bus_voltage), max(obc_bus_voltage), avg(obc_bus_voltage) FROM frames")
summary_cpu=$(cpu)
# Where the bytes go: each table and index, its bytes per reception and how full its pages are.
objects=$(sqlite3 "$work/a.sqlite" "SELECT name || ': ' || (sum(pgsize) / $receptions) ||
  ' bytes per reception, pages ' || (100 * sum(pgsize - unused) / sum(pgsize)) || ' % full'
  FROM dbstat GROUP BY name HAVING sum(pgsize) > 1000000 ORDER BY sum(pgsize) DESC")
all=$(seconds "$decode" --archive "$work/a.sqlite"); all_cpu=$(cpu)
again=$(seconds "$decode" --archive "$work/a.sqlite" --import --station A "$work/season-A.kss")
again_cpu=$(cpu)

echo "frames generated: $frames; archived: $stored frames, $receptions receptions"
echo "load average before the runs: $load"
echo "orsel-decode of the three logs to CSV: ${csv} s (CPU ${csv_cpu} s)"
echo "import of the three logs: ${import} s (CPU ${import_cpu} s) = $(echo "scale=2; $import / $csv" | bc)x the CSV ($(echo "scale=2; $import_cpu / $csv_cpu" | bc)x in CPU)"
echo "archive: $bytes bytes = $(echo "$bytes / $receptions" | bc) bytes per reception"
echo "one day ($day) read back as CSV: ${one_day} s (CPU ${day_cpu} s)"
echo "$objects" | sed 's/^/  /'
echo "one channel over the season in SQL (per-day min/max/mean): ${channel} s (CPU ${channel_cpu} s)"
echo "the same channel's min/max/mean over the season (one scan, no grouping): ${summary} s (CPU ${summary_cpu} s)"
echo "the whole season read back as CSV: ${all} s (CPU ${all_cpu} s)"
echo "station A's log imported again (nothing new): ${again} s (CPU ${again_cpu} s)"

#!/usr/bin/env bash
# The archive in the window: a generated season of FRAMES frames (default 1,000,000; three
# stations, 30 % heard twice: archive_season.py) imported into an archive, then opened in the
# window through File > Open Archive… for the last 30 days and for all of it, against opening
# the same KISS logs as files (bench/qt/archive_window, offscreen, MAX_RECORDS as large as
# the season).
# Usage: bench/archive_window.sh <build-dir> [FRAMES]
set -euo pipefail
build=${1:?usage: bench/archive_window.sh <build-dir> [FRAMES]}
frames=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
decode=$build/cli/orsel-decode
window=$build/bench/qt/archive_window
for exe in "$decode" "$window"; do [ -x "$exe" ] || { echo "no $exe" >&2; exit 1; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/archive_season.py" "$work/season" "$frames"
logs=("$work/season-A.kss" "$work/season-B.kss" "$work/season-C.kss")
for s in A B C; do
  "$decode" --archive "$work/a.sqlite" --import --station "$s" "$work/season-$s.kss" 2>/dev/null
done
cat "${logs[@]}" "$work/a.sqlite" >/dev/null  # in the page cache, as for the logs
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen "$window" "$work/a.sqlite" $((frames * 2)) "${logs[@]}" 2>/dev/null

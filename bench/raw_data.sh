#!/usr/bin/env bash
# The window and orsel-decode on 100 MB without FEND: one file with a FEND at each end (one
# piece of 100 MB) and one without any FEND; the peak resident memory of each while it
# reads the file (bench/qt/raw_data_window for the window, GNU time for orsel-decode).
# Usage: bench/raw_data.sh <build-dir>
set -euo pipefail
build=${1:?usage: bench/raw_data.sh <build-dir>}
decode="$build/cli/orsel-decode"
window="$build/bench/qt/raw_data_window"
for exe in "$decode" "$window"; do [ -x "$exe" ] || { echo "no $exe" >&2; exit 1; }; done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" <<'PY'
import sys
size = 100 * 1000 * 1000
block = bytes((i * 7) % 0xC0 for i in range(1 << 16))  # no 0xC0 (FEND)
def write(path, start, end):
    with open(path, "wb") as f:
        f.write(start)
        for _ in range(size // len(block)):
            f.write(block)
        f.write(end)
write(sys.argv[1] + "/between_fends.kss", b"\xc0", b"\xc0")
write(sys.argv[1] + "/no_fend.kss", b"", b"")
PY
for f in between_fends no_fend; do
  echo "== $f.kss"
  QT_QPA_PLATFORM=offscreen "$window" "$dir/$f.kss"
  /usr/bin/time -f "orsel-decode: peak resident %M KB" "$decode" "$dir/$f.kss" >/dev/null
done

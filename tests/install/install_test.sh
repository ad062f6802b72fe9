#!/usr/bin/env bash
# Usage: install_test.sh BUILD_DIR APP_PATHS_PROBE
set -euo pipefail

build=$1
probe=$2
app_id=org.orsel.telemetry
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_file() { [ -f "$1" ] || fail "missing $1"; }

# --- install into a prefix with a space in it
prefix="$work/pre fix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/orsel-telemetry bin/orsel-decode \
         share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app_id.svg share/man/man1/orsel-decode.1 \
         share/mime/packages/$app_id.xml share/doc/orsel-telemetry/copyright \
         share/orsel-telemetry/orsel.ksy; do
    check_file "$prefix/$f"
done
for size in 16 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    check_file "$png"
    [ -f "$png" ] && { file "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not ${size}px"; }
done

# --- desktop entry and AppStream metadata
desktop="$prefix/share/applications/$app_id.desktop"
"${DESKTOP_FILE_VALIDATE:-desktop-file-validate}" "$desktop" || fail "desktop-file-validate"
grep -qx 'Name=ORSEL Telemetry Decoder' "$desktop" || fail "desktop entry name"
grep -qx "Icon=$app_id" "$desktop" || fail "desktop entry icon"
grep -q '^Categories=.*HamRadio;' "$desktop" || fail "desktop entry categories"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
grep -qx 'Exec=orsel-telemetry %F' "$desktop" || fail "desktop entry does not pass files"
grep -q '^MimeType=.*application/x-kiss-log;' "$desktop" || fail "desktop entry MIME types"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
"${APPSTREAMCLI:-appstreamcli}" validate --no-net "$metainfo" >/dev/null ||
    fail "appstreamcli validate"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" ||
    fail "AppStream licence"
grep -q 'GNU General Public License' "$prefix/share/doc/orsel-telemetry/copyright" ||
    fail "copyright file"

# --- *.kss as a file type of its own, as a file manager's MIME database sees it
if command -v update-mime-database >/dev/null; then
    mime="$work/mime"
    mkdir -p "$mime/packages"
    cp "$prefix/share/mime/packages/$app_id.xml" "$mime/packages/"
    update-mime-database "$mime" 2>"$work/mime.err" ||
        fail "update-mime-database: $(cat "$work/mime.err")"
    grep -qx '50:application/x-kiss-log:\*\.kss' "$mime/globs2" 2>/dev/null ||
        fail "*.kss is not application/x-kiss-log"
fi
if command -v man >/dev/null; then
    man -l "$prefix/share/man/man1/orsel-decode.1" 2>/dev/null | grep -q 'orsel-decode' ||
        fail "man page does not render"
fi

# --- the installed orsel-decode on a KISS log: temperature 2.3, 120 mA in channel 1
decode="$prefix/bin/orsel-decode"
"$decode" --version | grep -q '0\.3' || fail "--version does not say 0.3"
# Read whole: grep -q leaves early, and a help text longer than one write would then end
# with SIGPIPE, failing the pipeline.
help=$("$decode" --help) && grep -qi 'usage' <<<"$help" || fail "--help shows no usage"
python3 - "$work/in put.kss" <<'PY'
import sys
frame = bytearray(61)
frame[13] = 23            # temperature, tenths of a degree
frame[15:17] = (120).to_bytes(2, "little")
with open(sys.argv[1], "wb") as f:
    f.write(b"\xc0\x00" + bytes(frame) + b"\xc0")
PY
LC_ALL=C "$decode" -o "$work/out.csv" "$work/in put.kss" || fail "orsel-decode exit status $?"
if [ -f "$work/out.csv" ]; then
    [ "$(wc -l <"$work/out.csv")" -eq 2 ] || fail "expected header and one record"
    head -c 22 "$work/out.csv" | grep -q '^obc_time;Temperature;' || fail "CSV header"
    sed -n 2p "$work/out.csv" | grep -q ';2\.30;120\.00;0\.00;' || fail "CSV values"
    grep -q $'\r$' "$work/out.csv" || fail "CSV line ends"
fi

# --- the installed window starts and keeps running until stopped
status=0
env -i PATH=/usr/bin:/bin HOME="$work" QT_QPA_PLATFORM=offscreen \
    timeout 3 "$prefix/bin/orsel-telemetry" >/dev/null 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "installed window ended with status $status"

# --- where files live: the program folder while writable, the XDG folders otherwise
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    # root may write anywhere; an ordinary user shows what an installed copy meets.
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
mkdir -p "$work/portable" "$work/installed/bin" "$work/home"
cp "$probe" "$work/portable/probe"
cp "$probe" "$work/installed/bin/probe"
chmod 755 "$work/portable" "$work/installed" "$work/home"
chmod 555 "$work/installed/bin"
chown 65534:65534 "$work/portable" "$work/home" 2>/dev/null || true
run_probe() { env -i PATH=/usr/bin:/bin HOME="$work/home" "$@"; }

out=$(run_probe "${as_user[@]}" "$work/portable/probe")
grep -qx "conf=$work/portable/conf.ini" <<<"$out" || fail "writable folder: $out"
grep -qx "data=$work/portable" <<<"$out" || fail "writable folder: $out"

out=$(run_probe "${as_user[@]}" "$work/installed/bin/probe")
grep -qx "conf=$work/home/.config/orsel/conf.ini" <<<"$out" || fail "read-only folder: $out"
grep -qx "data=$work/home/.local/share/orsel" <<<"$out" || fail "read-only folder: $out"
grep -qx "portable=0" <<<"$out" || fail "read-only folder: $out"

out=$(run_probe XDG_CONFIG_HOME="$work/cfg" XDG_DATA_HOME="$work/dat" "${as_user[@]}" \
    "$work/installed/bin/probe")
grep -qx "conf=$work/cfg/orsel/conf.ini" <<<"$out" || fail "XDG_CONFIG_HOME: $out"
grep -qx "data=$work/dat/orsel" <<<"$out" || fail "XDG_DATA_HOME: $out"

if [ "$failures" -ne 0 ]; then
    echo "$failures install check(s) failed" >&2
    exit 1
fi
echo "install checks passed"

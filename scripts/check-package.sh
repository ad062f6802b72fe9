#!/usr/bin/env bash
# Builds the Debian package and tries it as a user would: shows its metadata and files,
# installs it with apt-get (which brings in the runtime packages it depends on), runs
# orsel-decode and starts the window under Xvfb for a few seconds, then removes it again.
# With --chroot DIR it installs into that Debian root instead of this machine (a clean
# system made with `debootstrap --variant=minbase bookworm DIR`). Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

chroot_dir=""
if [ "${1:-}" = "--chroot" ]; then chroot_dir=$2; fi

make package >/dev/null
deb=$(ls -t build-package/orsel-telemetry_*.deb | head -1)
echo "== $deb"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"

run() {
    if [ -n "$chroot_dir" ]; then chroot "$chroot_dir" "$@"; else "$@"; fi
}
target=$(realpath "$deb")
if [ -n "$chroot_dir" ]; then
    cp "$deb" "$chroot_dir/tmp/"
    target=/tmp/$(basename "$deb")
    mountpoint -q "$chroot_dir/proc" || mount -t proc proc "$chroot_dir/proc"
    trap 'umount "$chroot_dir/proc" 2>/dev/null || true' EXIT
    run apt-get update -qq
fi

export DEBIAN_FRONTEND=noninteractive
run apt-get install -y -qq "$target" >/dev/null
echo "== installed"
run orsel-decode --version
run sh -c 'command -v orsel-telemetry && command -v orsel-decode'
# One frame: temperature 2.3 C, 120 mA in the second channel.
python3 -c 'import sys; f = bytearray(61); f[13] = 23; f[15] = 120
sys.stdout.buffer.write(b"\xc0\x00" + bytes(f) + b"\xc0")' >"$chroot_dir/tmp/orsel-check.kss"
csv=$(run orsel-decode /tmp/orsel-check.kss)
echo "$csv"
grep -q ';2\.30;120\.00;' <<<"$csv"
echo "== orsel-decode decoded the frame"
if [ -n "$chroot_dir" ]; then
    run apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null
fi
# The window for five seconds under a virtual display: still running then means it started.
status=0
run sh -c 'HOME=$(mktemp -d) xvfb-run -a timeout 5 orsel-telemetry' || status=$?
if [ "$status" -eq 124 ]; then echo "== window ran until stopped"; else
    echo "== window ended early with status $status" >&2; exit 1; fi
run apt-get remove -y -qq orsel-telemetry >/dev/null
echo "== removed"

#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark, fuzz and
# package. Idempotent: quiet and quick when everything is already present.
# Usage: install-deps.sh [BUILD_DIR...]: each build folder also gets the npm modules of the
# .ksy check (BUILD_DIR/kaitai-tools), pinned; without the npm registry it is said, and the
# check skips itself.
set -euo pipefail

# qt6-base-dev holds Qt's D-Bus module too (the window's desktop notifications of alarms);
# the .deb depends on its runtime library (libqt6dbus6) through dpkg-shlibdeps.
PACKAGES=(
  build-essential cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libqt6dbus6
  libqcustomplot-dev libcurl4-openssl-dev zlib1g-dev ca-certificates nlohmann-json3-dev
  libsqlite3-dev sqlite3 libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils fonts-dejavu-core fonts-dejavu-extra
  desktop-file-utils appstream shared-mime-info dpkg-dev file
  python3 locales
  influxdb yamllint mosquitto libmosquitto-dev libsystemd-dev systemd
)
# The .ksy check: compiler, runtime and a YAML reader, exact versions.
NPM_MODULES=(kaitai-struct-compiler@0.11.0 kaitai-struct@0.11.0 js-yaml@4.1.0)

install_npm_modules() {
  local dir wanted
  dir=$(realpath -m "$1")/kaitai-tools
  for wanted in "${NPM_MODULES[@]}"; do
    grep -qs "\"version\": *\"${wanted##*@}\"" "$dir/node_modules/${wanted%@*}/package.json" ||
      break
    wanted=""
  done
  [ -z "$wanted" ] && return 0
  mkdir -p "$dir"
  if ! timeout 180 npm install --prefix "$dir" --no-save --no-audit --no-fund --loglevel=error \
      --fetch-retries=1 --fetch-timeout=30000 \
      "${NPM_MODULES[@]}" >/dev/null; then
    echo "npm modules for the .ksy check not installed in $dir (npm registry unreachable?)"
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node.js and npm by their commands: a Node.js of another origin that brings its own npm
# conflicts with Debian's npm package, and serves as well.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if command -v npm >/dev/null; then
  for build in "$@"; do install_npm_modules "$build"; done
fi

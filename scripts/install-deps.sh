#!/usr/bin/env bash
# Installs every Debian 12 package that drevik's build, tests and run need, and only those missing.
# Safe to run again: it does nothing when everything is there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3 clang-format
  # libraries
  libfmt-dev qtbase5-dev libkf5syntaxhighlighting-dev libtomlplusplus-dev libre2-dev
  libsqlite3-dev librust-blake3-dev nlohmann-json3-dev libcli11-dev libxcb1-dev libicu-dev
  # run time
  qt5-image-formats-plugins libenchant-2-2 fonts-liberation2
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev qtbase5-private-dev hunspell-en-us xvfb xauth
  xdotool x11-utils xclip dbus python3-dbusmock imagemagick x11-apps
  # a headless Wayland compositor and Qt's Wayland platform, for the tests of the end of a run
  weston qtwayland5
  # checks of the desktop's files: their validators, the icon's renderer, the manual's formatter
  desktop-file-utils appstream librsvg2-bin groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

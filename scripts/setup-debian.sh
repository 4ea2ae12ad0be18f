#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building, running and testing Tervane needs on Debian 12. Safe to run again.
# With "windows": also the cross compiler for the Windows programs and Wine to run them (about 1.1 GB).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool openbox x11-utils imagemagick fonts-dejavu-core fonts-wine
    dbus dbus-x11 at-spi2-core python3-pyatspi inotify-tools python3 desktop-file-utils appstream
    clang-format clang-tidy
)
if [[ ${1:-} == windows ]]; then
    packages+=(g++-mingw-w64-x86-64-posix wine wine64)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/bin/bash
# Installs what the build, the game and the tests need on Debian 12 (only
# what is missing, so a second run is quick), then configures and builds.
# Usage: scripts/setup.sh [build-type]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  liballegro4-dev            # Allegro 4.4 and its dat tool
  libpng-dev                 # the desktop icons
  libgtest-dev libbenchmark-dev
  python3
  xvfb xfonts-base xdotool x11-utils imagemagick  # end-to-end tests: display, keys, screenshots
  openbox                    # end-to-end tests: a window manager around the window
  libx11-dev libxxf86vm-dev  # the display's questions to the X server, its video modes
  strace                     # end-to-end tests: a look at a file held back
  sox alsa-utils xmp libxmp-dev       # measuring sound, the reference tracker player and renderer
  libasound2-dev             # the latency probe's paced ALSA sink
  clang clang-format libclang-rt-14-dev  # fuzzers, sanitizers, the format check
  desktop-file-utils appstream groff-base  # install test: the validators, the manual page
  debhelper dpkg-dev fakeroot lintian git autopkgtest  # the Debian package (scripts/package.sh, autopkgtest)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

build_type="${1:-Release}"
cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build build -j"$(nproc)"

#!/bin/bash
# Builds the Debian source and binary packages from a clean clone of the
# committed tree (what is not committed is not packaged) and checks both
# with lintian; a warning or an error fails it. Run as root, it builds and
# lints as an ordinary user: SUDO_USER when there is one, else nobody.
# Usage: scripts/package.sh [output folder]   (default: build-deb/)
#        DEB_BUILD_OPTIONS=nocheck scripts/package.sh   builds no tests
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mkdir -p "${1:-build-deb}" && cd "${1:-build-deb}" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/iontide"

as_user=()
if [ "$(id -u)" = 0 ]; then
  user=${SUDO_USER:-nobody}
  chmod 755 "$work"
  chown -R "$user" "$work"
  as_user=(runuser -u "$user" -- env HOME="$work" USER="$user" LOGNAME="$user")
fi
"${as_user[@]}" bash -c 'cd "$1" && dpkg-buildpackage -us -uc' _ "$work/iontide"
changes="$(basename "$work"/iontide_*.changes)"
cp "$work"/*.deb "$work"/*.dsc "$work"/*.tar.* "$work/$changes" \
  "$work"/*.buildinfo "$out"/
# The .changes names the source package and the binary one: both are
# checked. The tags left are shown with their explanations.
"${as_user[@]}" lintian --fail-on error,warning --pedantic \
  --display-experimental --display-info --info "$work/$changes"
ls -1 "$out"/*.deb "$out"/*.dsc

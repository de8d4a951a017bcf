#!/bin/bash
# Builds the Debian package from a clean clone of the committed tree (what
# is not committed is not packaged) and checks it with lintian.
# Usage: scripts/package.sh [output folder]   (default: build-deb/)
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mkdir -p "${1:-build-deb}" && cd "${1:-build-deb}" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/iontide"
(cd "$work/iontide" && dpkg-buildpackage -us -uc -b)
changes="$(basename "$work"/iontide_*.changes)"
cp "$work"/*.deb "$work/$changes" "$work"/*.buildinfo "$out"/
# Errors fail the build; warnings and the rest are shown.
lintian --fail-on error --display-info --pedantic "$out/$changes"
ls -1 "$out"/*.deb

#!/bin/bash
# Sets up, builds and runs every test: the format and floor checks, unit,
# replay, install and end-to-end tests, then the sanitizer build's unit
# tests, a short fuzz of each reader and a soak.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh Release
scripts/format_check.sh
scripts/floors.py
cd build
ctest --output-on-failure -j"$(nproc)"
cd ..
scripts/sanitize.sh

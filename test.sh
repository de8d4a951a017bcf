#!/bin/bash
# Sets up, builds and runs every test: unit and end-to-end, then the
# sanitizer build's unit tests, a short fuzz of each reader and a soak.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh Release
cd build
ctest --output-on-failure -j"$(nproc)"
cd ..
scripts/sanitize.sh

#!/bin/bash
# Sets up, builds and runs every test: unit and end-to-end.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh Release
cd build
ctest --output-on-failure -j"$(nproc)"

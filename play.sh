#!/bin/bash
# Sets up, builds and starts Ion Tide in build/run/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh Release
cd build/run
exec ./iontide

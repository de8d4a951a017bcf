#!/bin/bash
# The sanitizer build: the game, its unit tests and tools built with clang
# under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, the
# libFuzzer targets, and a ctest run of the unit tests, a short fuzz of each
# target and a short soak (the end-to-end tests run in the normal build).
# Usage: scripts/sanitize.sh [fuzz-seconds] [soak-games]
# (the build folder is build-sanitize, or $IONTIDE_SANITIZE_BUILD)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
games="${2:-6}"
dir="${IONTIDE_SANITIZE_BUILD:-build-sanitize}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DIONTIDE_FUZZ=ON -DIONTIDE_FUZZ_SECONDS="$seconds" -DIONTIDE_SOAK_GAMES="$games" >/dev/null
# The asset generators run during the build; leaks are judged in the tests.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
cd "$dir"
# The install tests run the real game, whose libraries (ALSA, X) leak at
# exit; like the end-to-end tests they run in the normal build.
ctest --output-on-failure -j"$(nproc)" -LE 'e2e|install'

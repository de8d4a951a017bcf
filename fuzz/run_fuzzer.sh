#!/bin/bash
# Runs one fuzz target for a bounded time on a working corpus under the build
# folder, seeded from the committed seeds (and, for datafiles, the game's own
# smaller datafiles).
# Usage: run_fuzzer.sh FUZZER SECONDS WORK_DIR SEED_DIR DICT|"" RUN_DIR
set -euo pipefail
fuzzer=$1 seconds=$2 work=$3 seeds=$4 dict=$5 run_dir=$6
mkdir -p "$work/corpus" "$work/crashes"
cp -n "$seeds"/* "$work/corpus/" 2>/dev/null || true
if [[ $(basename "$fuzzer") == fuzz_datafile ]]; then
  for f in bitmap/font.dat bitmap/bonus.dat bitmap/enemi.dat; do
    [[ -f $run_dir/$f ]] && cp "$run_dir/$f" "$work/corpus/game-$(basename "$f")"
  done
fi
# A fixed seed makes a short run explore the same inputs every time, so a
# failure in ./test.sh is a regression, not a new find of a longer search;
# IONTIDE_FUZZ_SEED=0 asks for a fresh random seed.
args=(-seed="${IONTIDE_FUZZ_SEED:-1}" -max_total_time="$seconds" -print_final_stats=1 -timeout=25
      -rss_limit_mb=2048 -artifact_prefix="$work/crashes/")
[[ -n $dict ]] && args+=(-dict="$dict")
exec "$fuzzer" "${args[@]}" "$work/corpus"

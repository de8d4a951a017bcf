#!/bin/bash
# Runs every performance measurement of the game and checks its budgets:
# the benchmark program (frame, collision test, mixer beside xmp, loading)
# with repetitions, the start-up to the first menu frame under a private
# Xvfb, and the peak memory of whole games played back to back.
# Usage: scripts/bench.sh [build-dir] [benchmark flags...]
# Exits nonzero when a budget is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
bench="$build/bench"
run_dir="$build/run"
for f in "$bench/iontide_bench" "$bench/startup_probe" "$bench/long_game" "$run_dir/iontide"; do
  [ -x "$f" ] || { echo "bench.sh: $f is missing; build first" >&2; exit 2; }
done

tmp="$(mktemp -d /tmp/iontide-bench-run-XXXXXX)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

echo "== Benchmarks and budgets"
status=0
# Every budget is a ratio of two benchmarks of this run; interleaving their
# repetitions in a random order lets both sides see the same moments of a
# busy machine, instead of one side a quiet minute and the other a loaded one.
"$bench/iontide_bench" --check --run-dir "$run_dir" \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@" || status=$?

echo
echo "== Start-up to the first menu frame (real game, private Xvfb, ALSA null sink)"
# A black root (-br) so that the probe sees only what the game draws.
Xvfb -displayfd 3 -screen 0 640x480x16 -nolisten tcp -br 3>"$tmp/display" \
  >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
display=":$(tr -d '\n' <"$tmp/display")"
mkdir -p "$tmp/home" "$tmp/game"
printf 'pcm.!default { type null }\n' >"$tmp/home/.asoundrc"
cp -r "$run_dir"/. "$tmp/game/"
rm -f "$tmp/game/sound.opt" "$tmp/game/score.hgs"
DISPLAY="$display" HOME="$tmp/home" "$bench/startup_probe" --runs 7 "$tmp/game" || status=$?

echo
echo "== Peak memory over whole games (bot, Easy, music rendered alongside)"
/usr/bin/time -v "$bench/long_game" --games 5 --run-dir "$run_dir" 2>"$tmp/time.txt" | tail -2
grep -E "Maximum resident set size|Elapsed" "$tmp/time.txt"
exit "$status"

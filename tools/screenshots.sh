#!/bin/sh
# Runs the real game under a private 16-bit Xvfb and writes two pictures for
# the documentation: docs/title.png (the main menu, doubled to 640x400) and
# docs/level.png (the busiest of a few moments of the first level, with the
# ship firing and moving).
# Usage: tools/screenshots.sh [run dir, default build/run] [output folder, default docs]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
run_dir=$(cd "${1:-$here/build/run}" && pwd)
mkdir -p "${2:-$here/docs}"
out=$(cd "${2:-$here/docs}" && pwd)

IONTIDE_RUN_DIR=$run_dir SHOTS_OUT=$out PYTHONDONTWRITEBYTECODE=1 \
  python3 - "$here/tests/e2e" <<'EOF'
import os
import subprocess
import sys
import time

sys.path.insert(0, sys.argv[1])
import harness  # noqa: E402  (the e2e harness: Xvfb, temp run dir, keys)

out = os.environ["SHOTS_OUT"]


def lit(screen, y0=0):
    """How many pixels below row y0 are not black."""
    return screen.count(0, y0, screen.width, screen.height,
                        lambda c: c != (0, 0, 0))


with harness.Game() as game:
    game.wait_window()
    # The main menu: the title picture and the four items.
    title = game.wait_screen(lambda s: s.width == 320 and lit(s) > 3000, 20,
                             "the main menu")
    time.sleep(0.5)
    title = game.screen()
    title.save_png(os.path.join(out, "title.png"))
    subprocess.run(["convert", os.path.join(out, "title.png"), "-filter", "point",
                    "-resize", "200%", os.path.join(out, "title.png")], check=True)

    # New Game at the default difficulty; wait for the level's status panel.
    game.tap("enter")
    game.wait_screen(lambda s: s.width == 640 and lit(s) > 0 and
                     s.count(0, 0, 640, 28, lambda c: c != (0, 0, 0)) > 8000,
                     30, "the first level")
    best, best_lit = None, -1
    moves = ["up", "down"]
    # Fire in bursts, so some enemies live long enough to be seen.
    for i in range(30):
        firing = i % 3 == 0
        if firing:
            game.key_down("space")
        game.key_down(moves[i % len(moves)])
        time.sleep(0.35)
        game.key_up(moves[i % len(moves)])
        if firing:
            game.key_up("space")
        if i >= 6:
            shot = game.screen()
            n = lit(shot, 60)
            if n > best_lit:
                best, best_lit = shot, n
    best.save_png(os.path.join(out, "level.png"))
print("wrote", os.path.join(out, "title.png"), "and", os.path.join(out, "level.png"))
EOF

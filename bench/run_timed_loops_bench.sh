#!/usr/bin/env bash
# The timed loops and the sysop's forms on the real program: pause animation
# frames, spinner step periods, CPU with Alt-S or Alt-O open and a caller's key
# waiting or the user editor open and the caller typing, and the end of a door
# whose console and caller both went away.
# Builds a release tree without sanitizers first.
#
#   bench/run_timed_loops_bench.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}

cmake -S "$root" -B "$build" -G Ninja -DZYP_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" zyp timed_loops_bench >/dev/null

echo "== timed loops and sysop forms on the real door (about a minute)"
"$build/timed_loops_bench" --zyp "$build/zyp"

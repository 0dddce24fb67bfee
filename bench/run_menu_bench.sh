#!/usr/bin/env bash
# The node list and menu figures: one redraw of ten busy nodes in process (CPU
# time, file-system calls, caller bytes), one real door idling in the menu, and
# many doors idling at once on one BBS (total CPU, memory per process).
# Builds a release tree without sanitizers first.
#
#   bench/run_menu_bench.sh            # 60 s per idle measure, 250 doors
#   IDLE_SECONDS=20 DOORS=50 bench/run_menu_bench.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
idle_seconds=${IDLE_SECONDS:-60}
doors=${DOORS:-250}

cmake -S "$root" -B "$build" -G Ninja -DZYP_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" zyp node_list_bench menu_idle_bench >/dev/null

echo "== one redraw of the node list (10 busy nodes)"
"$build/node_list_bench" --benchmark_filter=DrawNodeList

echo "== one door in the menu, 10 busy nodes, ${idle_seconds} s"
"$build/menu_idle_bench" --zyp "$build/zyp" --doors 1 --seconds "$idle_seconds"

# Each door holds a socket and a pipe at the harness's end.
ulimit -n "$(( doors * 4 + 64 ))" 2>/dev/null || true
echo "== ${doors} doors in the menu on one BBS, ${idle_seconds} s"
"$build/menu_idle_bench" --zyp "$build/zyp" --doors "$doors" --seconds "$idle_seconds" --first-node 1

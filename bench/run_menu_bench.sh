#!/usr/bin/env bash
# The node list and menu figures: one redraw of ten busy nodes in process (CPU
# time, file-system and system calls, caller bytes, and instructions under
# callgrind), one real door idling in the menu against a process that polls its
# socket once a second (with and without an inactivity time-out, with and
# without the folder watch), and 250 doors of one user in the menu on two
# cores with the kernel's inotify instances limited to 128. Builds a release
# tree without sanitizers first.
#
#   bench/run_menu_bench.sh            # 60 s per idle measure, 250 doors
#   IDLE_SECONDS=20 DOORS=50 bench/run_menu_bench.sh
#   BASELINE_BUILD=/path/to/other/build bench/run_menu_bench.sh
#       also runs that tree's node_list_bench and its door in the menu (an
#       earlier version, say) in the same run
#
# The BBS folders go under ZYP_BENCH_TMP (default /var/tmp): every folder
# above the BBS is part of its DOS names, and one that changes all the time
# (a busy /tmp) makes the door read its listing again every five seconds.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
idle_seconds=${IDLE_SECONDS:-60}
doors=${DOORS:-250}
tmp_root=$(mktemp -d "${ZYP_BENCH_TMP:-/var/tmp}/zyp-bench.XXXXXX")
trap 'rm -rf "$tmp_root"' EXIT
export TMPDIR=$tmp_root

cmake -S "$root" -B "$build" -G Ninja -DZYP_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" zyp node_list_bench menu_idle_bench >/dev/null

# Instructions of the unchanged redraws a node_list_bench makes with --refreshes
# (and the first redraw, which draws the table); a second argument --watch
# gives the door a live folder watch.
instructions_per_redraw() {
  local bench=$1 n=200 out
  out=$(mktemp "$tmp_root/callgrind.XXXXXX")
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='zyp::DrawNodeList(bool)' "$bench" --refreshes "$n" ${2:-} >/dev/null 2>&1
  local total
  total=$(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}')
  echo "instructions_per_unchanged_redraw${2:+ ($2)}=$(( total / (n + 1) ))"
}

echo "== one redraw of the node list (10 busy nodes)"
"$build/node_list_bench" --benchmark_filter=DrawNodeList
if command -v valgrind >/dev/null; then
  instructions_per_redraw "$build/node_list_bench"
  instructions_per_redraw "$build/node_list_bench" --watch
fi
if [ -n "${BASELINE_BUILD:-}" ]; then
  echo "== the same, baseline build $BASELINE_BUILD"
  "$BASELINE_BUILD/node_list_bench" --benchmark_filter=DrawNodeList
fi

echo "== one door in the menu, 10 busy nodes, ${idle_seconds} s"
"$build/menu_idle_bench" --zyp "$build/zyp" --doors 1 --seconds "$idle_seconds"
echo "== the same with an inactivity time-out of 300 s"
"$build/menu_idle_bench" --zyp "$build/zyp" --doors 1 --seconds "$idle_seconds" --timeout 300
echo "== the same without the folder watch (ZYP_WATCH=off)"
"$build/menu_idle_bench" --zyp "$build/zyp" --doors 1 --seconds "$idle_seconds" --no-watch
if [ -n "${BASELINE_BUILD:-}" ]; then
  echo "== one door in the menu, baseline build $BASELINE_BUILD, without and with a time-out of 300 s"
  "$build/menu_idle_bench" --zyp "$BASELINE_BUILD/zyp" --doors 1 --seconds "$idle_seconds"
  "$build/menu_idle_bench" --zyp "$BASELINE_BUILD/zyp" --doors 1 --seconds "$idle_seconds" --timeout 300
fi

# Each door holds a socket and a pipe at the harness's end.
ulimit -n "$(( doors * 4 + 64 ))" 2>/dev/null || true
limit=()
if [ "$(id -u)" -eq 0 ]; then
  limit=(--inotify-instances 128)
  # The benchmark puts the kernel's limit back itself; this covers a benchmark killed midway.
  instances_was=$(cat /proc/sys/fs/inotify/max_user_instances)
  trap 'echo "$instances_was" >/proc/sys/fs/inotify/max_user_instances; rm -rf "$tmp_root"' EXIT
fi
echo "== ${doors} doors of one user in the menu on one BBS, two cores, ${idle_seconds} s ${limit[*]}"
"$build/menu_idle_bench" --zyp "$build/zyp" --doors "$doors" --seconds "$idle_seconds" --first-node 1 --two-cores \
  "${limit[@]}"

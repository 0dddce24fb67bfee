#!/usr/bin/env bash
# Fault injection on the real door for the README's reliability figures: the
# caller's line dropped and SIGTERM sent in each state of a session, and every
# BBS file cut to many lengths. Builds the door with AddressSanitizer and
# UndefinedBehaviorSanitizer first, so that a fault shows as a report.
#
#   bench/run_fault_injection.sh             # 10 rounds per state
#   ROUNDS=30 bench/run_fault_injection.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-faults}
rounds=${ROUNDS:-10}

cmake -S "$root" -B "$build" -G Ninja -DZYP_BENCH=ON -DZYP_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" zyp fault_injection_bench >/dev/null
export ASAN_OPTIONS=detect_leaks=0
"$build/fault_injection_bench" --zyp "$build/zyp" --rounds "$rounds"

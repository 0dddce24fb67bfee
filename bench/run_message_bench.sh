#!/usr/bin/env bash
# The online message's round trip between two real doors on one BBS: from the
# Enter on the sender to the box on the receiver, median and spread over
# repeated messages. Builds a release tree without sanitizers first.
#
#   bench/run_message_bench.sh              # 60 messages
#   SAMPLES=200 bench/run_message_bench.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
samples=${SAMPLES:-60}

cmake -S "$root" -B "$build" -G Ninja -DZYP_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" zyp message_round_trip_bench >/dev/null

echo "== online message, Enter on node 2 to the box on node 5, ${samples} messages"
"$build/message_round_trip_bench" --zyp "$build/zyp" --samples "$samples"

#!/usr/bin/env bash
# The online message's round trip between two real doors on one BBS: from the
# Enter on the sender to the first bytes of the box on the receiver, median and
# spread over repeated messages, with the folder watch and without it in one
# run; then eight other programs' senders at once, each writing its messages in
# several writes, against a receiving door (fails on a message lost or shown
# twice), also with a door that cannot tell writers (root: run as another user).
# Builds a release tree without sanitizers first.
#
#   bench/run_message_bench.sh              # 50 messages, a flood of 8 x 100
#   SAMPLES=200 FLOOD=20 bench/run_message_bench.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
samples=${SAMPLES:-50}
flood=${FLOOD:-100}

cmake -S "$root" -B "$build" -G Ninja -DZYP_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" zyp message_round_trip_bench message_flood_bench >/dev/null

echo "== online message, Enter on node 2 to the box on node 5, ${samples} messages"
"$build/message_round_trip_bench" --zyp "$build/zyp" --samples "$samples"

echo "== eight senders writing in several writes, ${flood} messages each, against one door"
"$build/message_flood_bench" --zyp "$build/zyp" --senders 8 --messages "$flood"
if [ "$(id -u)" -eq 0 ] && [ -x /usr/bin/setpriv ]; then
  echo "== the same against a door of another user, which cannot tell writers"
  "$build/message_flood_bench" --zyp "$build/zyp" --senders 8 --messages "$flood" --as-user 65534
fi

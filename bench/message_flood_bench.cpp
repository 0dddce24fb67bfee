// Online messages from other programs' senders against a real receiving door:
// each message is written in several writes (the header, the empty line, the
// text, with pauses between and the file open throughout), by several senders
// at once. Counts what reached the caller, and fails on a message lost or
// shown twice.
//
//   message_flood_bench --zyp PATH [--senders N] [--messages M] [--gap MS] [--gap-min MS] [--hold MS]
//                       [--as-user UID]
//
// --gap and --gap-min are the longest and shortest pause between two writes of
// one message and between messages, --hold how long each sender keeps the file
// open after its last write. --as-user runs
// the door as another user (through setpriv, so the benchmark must run as
// root): the senders' files then belong to someone else, and the door cannot
// tell whether a writer is left; it goes by stillness alone.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/message_flood.h"

namespace {

bool ParseOptions(int argc, char** argv, zyp::test::FloodOptions* o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--zyp") {
      o->zyp = argv[++i];
    } else if (arg == "--senders") {
      o->senders = std::atoi(argv[++i]);
    } else if (arg == "--messages") {
      o->messages = std::atoi(argv[++i]);
    } else if (arg == "--gap") {
      o->maxGapMs = std::atoi(argv[++i]);
    } else if (arg == "--gap-min") {
      o->minGapMs = std::atoi(argv[++i]);
    } else if (arg == "--hold") {
      o->holdMs = std::atoi(argv[++i]);
    } else if (arg == "--as-user") {
      std::string id = argv[++i];
      o->launcher = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    } else {
      return false;
    }
  }
  return !o->zyp.empty() && o->senders >= 1 && o->messages >= 1 && o->minGapMs >= 0 && o->maxGapMs >= o->minGapMs &&
         o->holdMs >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  zyp::test::FloodOptions options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: message_flood_bench --zyp PATH [--senders N] [--messages M] [--gap MS] [--gap-min MS] "
                 "[--hold MS] [--as-user UID]\n");
    return 2;
  }
  zyp::test::FloodResult r = zyp::test::RunMessageFlood(options);
  if (!r.failure.empty()) {
    std::fprintf(stderr, "%s\n", r.failure.c_str());
    return 1;
  }
  std::printf(
      "message flood%s: %d senders x %d messages, writes %d to %d ms apart, held %d ms: %d sent, %d shown, "
      "%d lost, %d shown twice, %d boxes in %.1f s\n",
      options.launcher.empty() ? "" : " (writers unknown to the door)", options.senders, options.messages,
      options.minGapMs, options.maxGapMs, options.holdMs, r.sent, r.shown, r.lost, r.duplicated, r.boxes, r.seconds);
  return r.lost == 0 && r.duplicated == 0 ? 0 : 1;
}

// The benchmarks' BBS: ten callers on nodes 1 to 10, each with an activity
// text, and a ZYP!.CTL that shows all ten nodes with every column.
#pragma once

#include <string>

#include "tools/fixture/fixture.h"

namespace zyp::bench {

inline constexpr int kBusyNodes = 10;

// The door's caller is Jane Doe on `doorNode`; nodes 1 to 10 hold other callers
// (a door on one of them overwrites that record with its own at start-up).
inline fixture::BbsFixture BusyBbs(int doorNode) {
  fixture::BbsFixture bbs = fixture::DefaultBbs();
  for (int n = 1; n <= kBusyNodes; ++n) {
    const std::string number = std::to_string(n);
    bbs.users.push_back(fixture::MakeUser("Caller Number " + number, "Handle " + number, "Town " + number, 50));
    uint8_t status = static_cast<uint8_t>(n % 3 == 0 ? 255 : n % 8);
    bbs.userOn[n] = fixture::BusyNode(n, bbs.users.back(), static_cast<uint16_t>(n % 4 == 0 ? 0 : 28800), status,
                                      "QWK mail");
    bbs.userDoes[n] = "Downloading file number " + number + " of the weekly upload list";
  }
  const UserRecord& caller = bbs.users[1];
  bbs.node = doorNode;
  bbs.doorSys = fixture::StandardDoorSys(1, 38400, doorNode, 38400, caller);
  bbs.exitInfo = fixture::CallerExitInfo(caller, 1, 38400, 600);
  bbs.ctlLines = {
      "LINES=10",         "STARTY=1",        "LIGHTBARY=23",     "NODEX=2",
      "HANDLEX=5",        "HANDLELEN=18",    "INFOX=24",         "INFOLEN=14",
      "LOCATIONX=39",     "LOCATIONLEN=20",  "SPEEDX=60",        "SPEEDLEN=6",
      "USERDOESX=5",      "USERDOESLEN=70",  "COLORS=0,7,11,15,14,9",
      "REPLACE=qwk mail:MAIL PACKING",       "IDLEHANDLE0=\"@X08-- waiting --\"", "IDLEHANDLECLR=0,8",
      "USERDOES=\"WATCHiNG THiS FiNE SCREEN :-)\"",
  };
  return bbs;
}

}  // namespace zyp::bench

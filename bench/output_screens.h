// Screens for the output benchmarks: a node table drawn on the local screen the
// way the node list draws it (local-only writers, class colours, columns filled
// to their width) over a framed background, and a dense ANSI picture.
#pragma once

#include <string>
#include <vector>

#include "door/output/output.h"
#include "door/session/door_session.h"
#include "platform/platform.h"

namespace zyp::bench {

struct NodeRow {
  std::string handle, location, activity, speed, doing;  // handle empty: an idle node
};

// Ten nodes, a few of them idle.
inline std::vector<NodeRow> TenNodes() {
  std::vector<NodeRow> rows;
  for (int n = 1; n <= 10; ++n) {
    if (n % 4 == 0) {
      rows.push_back({});
      continue;
    }
    rows.push_back({"Handle " + std::to_string(n), "Town " + std::to_string(n), n % 3 ? "Reading mail" : "QWK mail",
                    n % 2 ? "28800" : "Local", "Downloading file number " + std::to_string(n) + " of the list"});
  }
  return rows;
}

// Sets the caller's terminal: ANSI, or AVATAR.
inline void SetTerminal(bool avatar) {
  DoorSession& s = Session();
  s.ansiMode = !avatar;
  s.avatarMode = avatar;
  s.plainMode = false;
  s.remoteLink = true;
  s.screenLength = 24;
  s.classColors = {8, 14, 15, 7, 11, 0};
}

// Writes a column locally from (x, y) and fills it to its width.
inline void Column(int x, int y, int width, const std::string& text) {
  platform::Console().GotoXY(x, y);
  OutClassColoredLocal(text.substr(0, static_cast<size_t>(width)));
  int fill = width - (platform::Console().WhereX() - x);
  if (fill > 0) OutLocal(std::string(static_cast<size_t>(fill), ' '));
}

// The framed background with a title, as a display file would leave it.
inline void DrawBackground() {
  platform::Console().ClearWindow();
  OutLocal("@X09\xc9" + std::string(78, '\xcd') + "\xbb");
  for (int r = 2; r <= 23; ++r) {
    platform::Console().GotoXY(1, r);
    OutLocal("@X09\xba");
    platform::Console().GotoXY(80, r);
    OutLocal("\xba");
  }
  platform::Console().GotoXY(1, 24);
  OutLocal("\xc8" + std::string(78, '\xcd') + "\xbc");
  platform::Console().GotoXY(30, 1);
  OutLocal("@X1F VARGO! ZYP - NODES ");
}

// The node table over rows 3 to 22.
inline void DrawNodeTable(const std::vector<NodeRow>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    int y = 3 + 2 * static_cast<int>(i);
    const NodeRow& row = rows[i];
    platform::Console().GotoXY(3, y);
    OutLocal("@X0F" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1));
    if (row.handle.empty()) {
      SetColor(0x08);
      Column(7, y, 20, "Waiting for a call");
      Column(28, y, 20, "-");
      Column(49, y, 18, "Idle");
      Column(68, y, 6, "-");
      Column(7, y + 1, 60, "");
    } else {
      Column(7, y, 20, row.handle);
      Column(28, y, 20, row.location);
      Column(49, y, 18, row.activity);
      Column(68, y, 6, row.speed);
      Column(7, y + 1, 60, row.doing);
    }
  }
}

// A dense 80 x 24 ANSI picture: shaded blocks and words in many colours, with
// blank stretches, as a BBS's art screens are.
inline void DrawAnsiPicture() {
  platform::Console().ClearWindow();
  const char shades[] = {'\xb0', '\xb1', '\xb2', '\xdb'};
  for (int r = 1; r <= 24; ++r) {
    platform::Console().GotoXY(1, r);
    for (int c = 1; c <= 80; ++c) {
      int k = (r * 13 + c * 7) % 17;
      uint8_t attr = static_cast<uint8_t>(((r + c / 8) % 7 + 1) | (((r / 3) % 4) << 4));
      platform::Console().SetAttr(attr);
      char ch = k < 5 ? ' ' : k < 13 ? shades[(c / 3) % 4] : "VARGO! ZYP "[c % 11];
      platform::Console().WriteChar(static_cast<uint8_t>(ch));
    }
  }
}

}  // namespace zyp::bench

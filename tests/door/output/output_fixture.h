// A test world with the caller's terminal mode set, and the bytes the caller got.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "door/session/door_session.h"
#include "tests/support/test_world.h"

namespace zyp::test {

enum class Terminal { kPlain, kAnsi, kAvatar, kAnsiAvatar };

inline void SetTerminal(Terminal terminal, bool remote = true) {
  DoorSession& s = Session();
  s.ansiMode = terminal == Terminal::kAnsi || terminal == Terminal::kAnsiAvatar;
  s.avatarMode = terminal == Terminal::kAvatar || terminal == Terminal::kAnsiAvatar;
  s.plainMode = !s.ansiMode && !s.avatarMode;
  s.remoteLink = remote;
}

class OutputTest : public ::testing::Test {
 protected:
  // Everything sent to the caller since the last call.
  std::string Sent() { return world.line.TakeSent(); }
  // The local console's character and attribute at a screen position.
  uint8_t CharAt(int column, int row) const { return world.console.CharAt(column, row); }
  uint8_t AttrAt(int column, int row) const { return world.console.AttrAt(column, row); }
  int CursorX() const { return world.console.WhereX(); }
  int CursorY() const { return world.console.WhereY(); }
  // Lets the key layer run: time left to the caller and the minute counter in
  // step with the test clock.
  void ReadyForKeys() {
    Session().minutesLeft = 999;
    platform::StartMinuteCount();
    Session().lastMinute = platform::CountedMinuteOfDay();
  }

  TestWorld world;
};

}  // namespace zyp::test

// A caller's session for the input tests: node 2 of a BBS in the test folder,
// an ANSI caller on the line, the semaphores in sema/, the kit's exit
// procedure installed, idle time released, and the clock accounted up to now.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "door/input/key_input.h"
#include "door/output/output.h"
#include "door/session/door_session.h"
#include "door/session/exit_proc.h"
#include "platform/platform.h"
#include "tests/support/test_world.h"

namespace zyp::test {

// Forwards to another idle wait, running a probe before each wait: a test
// looks at the screen while the door waits for a key.
class ProbingIdle : public platform::Idle {
 public:
  explicit ProbingIdle(platform::Idle& inner) : inner_(inner) {}
  void WaitForInput(int64_t milliseconds, platform::WaitFor what) override {
    if (probe) probe();
    inner_.WaitForInput(milliseconds, what);
  }
  void WaitForLine(int64_t milliseconds) override { inner_.WaitForLine(milliseconds); }
  std::function<void()> probe;

 private:
  platform::Idle& inner_;
};

// Installs a probing idle wait in place of the world's (the exit chain is
// installed again, since installing services starts the platform afresh).
inline void InstallProbe(ProbingIdle& idle, platform::FileSystem* files = nullptr) {
  platform::ExitProc exitProc = platform::CurrentExitProc();
  platform::LineWatch lineWatch = platform::CurrentLineWatch();
  platform::Services services = platform::Installed();
  services.idle = &idle;
  if (files != nullptr) services.files = files;
  platform::Install(services);
  platform::SetExitProc(exitProc);
  platform::SetLineWatch(lineWatch);
}

class InputTest : public ::testing::Test {
 protected:
  explicit InputTest(int rows = 25) : world(rows) {
    std::filesystem::create_directories(world.PathOf("sema"));
    std::filesystem::create_directories(world.PathOf("bbs"));
    DoorSession& s = Session();
    s.raPath = world.Dir() + "/bbs/";
    s.semaphorePath = world.Dir() + "/sema/";
    s.nodeNumber = 2;
    s.baudRate = 14400;
    s.remoteLink = true;
    s.sessionOpen = true;
    s.releaseIdleTime = true;
    s.ansiMode = true;
    s.plainMode = false;
    s.screenLength = 24;
    s.user.SetName("Jane Doe");
    s.user.SetSecurity(50);
    s.minutesLeft = 60;
    s.startRows = rows;
    SyncClock();
    platform::SetExitProc(KitExitProc);
  }

  // The session's minute and second counters start at the test clock's now.
  void SyncClock() {
    platform::StartMinuteCount();
    Session().lastMinute = platform::CountedMinuteOfDay();
    Session().lastStatusRefresh = platform::HundredthsNow();
    Session().lastSecondTick = platform::HundredthsNow();
  }

  // A plain caller whose teletype, like the local screen, starts afresh and
  // shows `line` with the cursor behind it.
  void StartPlainCaller(std::string_view line) {
    Session().ansiMode = false;
    Session().plainMode = true;
    world.console.ClearWindow();
    ASSERT_EQ(world.RunUntilExit([line] { OutRaw(line); }), -1);
  }

  void SetTimeout(uint16_t seconds) {
    Session().config.SetInactivityTimeout(seconds);
    Session().inactivityLeft = seconds;
  }

  // Reads keys through GetKey until `done` holds for an event or `limitMs` of
  // test time have passed; returns the errorlevel, or -1 when the program goes on.
  int PollUntil(const std::function<bool(const KeyEvent&)>& done, int64_t limitMs) {
    const int64_t stop = world.clock.NowMs() + limitMs;
    return world.RunUntilExit([&] {
      while (world.clock.NowMs() < stop) {
        KeyEvent event;
        GetKey(event);
        if (done(event)) return;
      }
    });
  }
  // Polls for `ms` of test time, ignoring keys.
  int PollFor(int64_t ms) {
    return PollUntil([](const KeyEvent&) { return false; }, ms);
  }

  // One event from the key poll alone.
  KeyEvent Poll() {
    KeyEvent event;
    PollKey(event);
    return event;
  }

  // Row `row` of the local screen without trailing blanks.
  std::string Row(int row) const {
    std::string text = world.ScreenRow(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  TestWorld world;
};

}  // namespace zyp::test

// The door's attach point on real sockets in a temporary run folder: what it
// leaves on disk and when, the stale socket and the live door of the same
// node, who may connect, the one console's frames and keys, and a console that
// does not keep up. The door's side never blocks, so each step is checked
// right after it, without waiting.
#include "platform/attach_point.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock_linux.h"
#include "platform/fake_platform.h"
#include "platform/files_linux.h"
#include "platform/idle_linux.h"
#include "platform/speaker_terminal.h"
#include "platform/terminal_guard.h"
#include "tests/support/temp_folder.h"

namespace zyp::platform {
namespace {

namespace fs = std::filesystem;

// The sysop's side, as a test drives it: a connected socket read without waiting.
class TestConsole {
 public:
  explicit TestConsole(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~TestConsole() { Close(); }
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // A door that has already closed the connection fails the send (no SIGPIPE).
  void Send(const std::string& bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void Hello(AttachRequest request) {
    Send(EncodeAttachMessage(AttachMessageType::kHello, EncodeHello(request)));
  }
  void Key(BiosKey key) { Send(EncodeAttachMessage(AttachMessageType::kKey, EncodeKey(key))); }
  // The messages the door has sent so far; `ended` is set once the door closed.
  std::vector<AttachMessage> Take() {
    char buffer[65536];
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
        continue;
      }
      if (n == 0) ended = true;
      break;
    }
    std::vector<AttachMessage> got;
    AttachMessage m;
    while (reader_.Next(&m) == AttachMessageReader::Result::kMessage) got.push_back(m);
    return got;
  }
  // Applies every frame update that came to `frame`; the count of updates.
  int ApplyFrames(Frame* frame) {
    int updates = 0;
    for (const AttachMessage& m : Take()) {
      if (m.type != AttachMessageType::kFrame) continue;
      EXPECT_TRUE(ApplyFrameUpdate(m.payload, frame));
      ++updates;
    }
    return updates;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool ended = false;

 private:
  int fd_ = -1;
  AttachMessageReader reader_{kAttachMaxPayload};
};

bool SameCells(const Frame& frame, const LocalConsole& console) {
  const Frame door = CaptureFrame(console);
  for (int row = 1; row <= door.rows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (frame.cells.Char(column, row) != door.cells.Char(column, row) ||
          frame.cells.Attr(column, row) != door.cells.Attr(column, row)) {
        return false;
      }
    }
  }
  return frame.rows == door.rows && frame.cursorColumn == door.cursorColumn && frame.cursorRow == door.cursorRow;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Runs `body` in a child process as the user "nobody"; its result, -1 when
// privileges cannot be dropped, -3 when the child died of a signal.
// `whileWaiting` runs in the parent until the child ends.
int AsNobody(const std::function<int()>& body, const std::function<void()>& whileWaiting) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return -1;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
    _exit(body());
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    whileWaiting();
  }
  if (!WIFEXITED(status)) return -3;  // the child died of a signal
  if (WEXITSTATUS(status) == 99) return -1;
  return WEXITSTATUS(status);
}

class AttachPointTest : public ::testing::Test {
 protected:
  AttachPointTest() : run(folder.Path() + "/run"), point(run, clock) {
    ResetTerminalGuard();
    presenter.headless = true;
    Services services;
    services.clock = &clock;
    services.presenter = &presenter;
    services.diagnostics = &diagnostics;
    Install(services);
  }
  ~AttachPointTest() override { ResetTerminalGuard(); }

  void OpenNode(int node) {
    std::string error;
    ASSERT_TRUE(point.Open(node, &error)) << error;
  }
  // A console that has said hello and been taken in.
  void AttachConsole(TestConsole& console) {
    ASSERT_TRUE(console.Connected());
    console.Hello(AttachRequest::kAttach);
    point.Service();
    ASSERT_TRUE(point.Attached());
  }
  bool Logged(std::string_view text) const {
    for (const std::string& line : diagnostics.lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  test::TempFolder folder;
  std::string run;
  FakeClock clock;
  FakePresenter presenter;
  FakeDiagnostics diagnostics;
  AttachPoint point;
  LocalConsole screen;
};

TEST_F(AttachPointTest, ItsFolderAndSocketAreThisUsersAloneAndNothingIsLeftAfterClose) {
  OpenNode(3);
  EXPECT_EQ(point.SocketPath(), run + "/node3");
  EXPECT_EQ(ModeOf(run) & 07777, 0700u);
  EXPECT_TRUE(S_ISDIR(ModeOf(run)));
  EXPECT_TRUE(S_ISSOCK(ModeOf(run + "/node3")));
  EXPECT_EQ(ModeOf(run + "/node3") & 07777, 0600u);
  point.Close();
  EXPECT_TRUE(fs::is_empty(run));
}

TEST_F(AttachPointTest, OnAFatalSignalTheGuardRemovesItButAForkedChildDoesNot) {
  OpenNode(2);
  pid_t child = fork();
  if (child == 0) {
    RestoreAllGuarded();  // what a child that exits after a fork would run
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(fs::exists(run + "/node2"));
  RestoreAllGuarded();  // what the signal handler runs
  EXPECT_FALSE(fs::exists(run + "/node2"));
  EXPECT_FALSE(fs::exists(run + "/node2.lock"));
}

TEST_F(AttachPointTest, TheExitProcedureForgetsTheNodeFilesItRemovedButNotTheAttachPoint) {
  auto files = MakeLinuxFileSystem([](std::string_view) { return std::string(); }, folder.Path());
  Services services;
  services.clock = &clock;
  services.presenter = &presenter;
  services.diagnostics = &diagnostics;
  services.files = files.get();
  Install(services);
  OpenNode(2);
  const std::string userDoes = folder.Path() + "/USERDOES.2";
  const std::string ready = folder.Path() + "/RAREADY.2";
  for (const std::string& path : {userDoes, ready}) {
    std::ofstream(path) << "busy\r\n";
    RemoveOnAbruptEnd(fs::path(path).filename().string());
  }

  // A child that exits after a fork removes nothing of its parent's.
  pid_t child = fork();
  if (child == 0) {
    RestoreAllGuarded();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(fs::exists(userDoes));
  EXPECT_TRUE(fs::exists(run + "/node2"));

  // The node files back after the exit procedure removed them are another
  // door's: forgotten, they stay; the attach point is still removed.
  ForgetAbruptEndRemovals();
  RestoreAllGuarded();
  EXPECT_TRUE(fs::exists(userDoes));
  EXPECT_TRUE(fs::exists(ready));
  EXPECT_TRUE(fs::is_empty(run));

  // Not forgotten (no exit procedure ran), they go with the process.
  OpenNode(2);
  RemoveOnAbruptEnd("USERDOES.2");
  RemoveOnAbruptEnd("RAREADY.2");
  RestoreAllGuarded();
  EXPECT_FALSE(fs::exists(userDoes));
  EXPECT_FALSE(fs::exists(ready));
  EXPECT_TRUE(fs::is_empty(run));
}

TEST_F(AttachPointTest, ASocketLeftUnderTheNodesNameIsReplacedAndNeverConnectedTo) {
  // Something listens under the name, but holds no lock: a door that was
  // killed left the name, and whatever answers there now is not trusted.
  fs::create_directory(run);
  fs::permissions(run, fs::perms::owner_all);
  int squatter = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = run + "/node1";
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(bind(squatter, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(squatter, 4), 0);

  OpenNode(1);
  EXPECT_LT(accept(squatter, nullptr, nullptr), 0);  // nobody ever connected to it
  EXPECT_EQ(errno, EAGAIN);
  close(squatter);
  TestConsole console(path);
  AttachConsole(console);
}

TEST_F(AttachPointTest, ASecondDoorOfTheNodeLeavesTheFirstOneItsAttachPoint) {
  OpenNode(4);
  AttachPoint second(run, clock);
  std::string error;
  EXPECT_FALSE(second.Open(4, &error));
  EXPECT_NE(error.find("another door of node 4"), std::string::npos) << error;
  second.Close();
  TestConsole console(run + "/node4");
  AttachConsole(console);
  // Another node is another lock.
  EXPECT_TRUE(second.Open(5, &error)) << error;
}

TEST_F(AttachPointTest, ARunFolderOthersMayEnterOrOwnIsNotUsed) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    const char* reason;
    bool rootOnly;
  };
  const Case cases[] = {
      {"open to others", [&] { fs::create_directory(run); chmod(run.c_str(), 0755); }, "open to other users", false},
      {"a link", [&] { fs::create_directory(run + ".real"); chmod((run + ".real").c_str(), 0700);
                       fs::create_directory_symlink(run + ".real", run); }, "is not a folder", false},
      {"someone else's", [&] { fs::create_directory(run); chmod(run.c_str(), 0700);
                               ASSERT_EQ(chown(run.c_str(), 65534, 65534), 0); }, "belongs to another user", true},
  };
  for (const Case& c : cases) {
    if (c.rootOnly && geteuid() != 0) continue;  // only root can give a folder away
    fs::remove_all(run);
    fs::remove_all(run + ".real");
    c.setUp();
    std::string error;
    EXPECT_FALSE(point.Open(1, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(fs::exists(run + "/node1")) << c.what;
  }
  // The door says why in its log, and goes on without one.
  point.Offer(1, "Jane Doe");
  EXPECT_TRUE(Logged("! NO ATTACH POINT: ")) << testing::PrintToString(diagnostics.lines);
}

TEST_F(AttachPointTest, TheConsoleGetsTheWholeScreenThenTheChangedRowsAndTypesLocalKeys) {
  OpenNode(1);
  AttachKeyboard keyboard(point);
  EXPECT_TRUE(keyboard.Gone());  // nobody attached
  screen.Write("VARGO! ZYP");
  TestConsole console(run + "/node1");
  AttachConsole(console);
  EXPECT_FALSE(keyboard.Gone());
  EXPECT_TRUE(Logged("Sysop's console attached (uid " + std::to_string(geteuid())));

  Frame shown = BlankFrame();
  point.Present(screen);
  EXPECT_EQ(console.ApplyFrames(&shown), 1);
  EXPECT_TRUE(SameCells(shown, screen));

  point.Present(screen);  // nothing changed: nothing sent
  EXPECT_TRUE(console.Take().empty());
  screen.GotoXY(1, 24);
  screen.Write("status");
  point.Present(screen);
  std::vector<AttachMessage> got = console.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload.size(), 6u + 161u);  // one row
  ASSERT_TRUE(ApplyFrameUpdate(got[0].payload, &shown));
  EXPECT_TRUE(SameCells(shown, screen));

  point.Bell();
  got = console.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, AttachMessageType::kBell);

  console.Key({0, 0x3C});  // F2
  console.Key({0, 0x23});  // Alt-H
  ASSERT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey().Code(), 0x3C00);
  EXPECT_EQ(keyboard.ReadKey().Code(), 0x2300);
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST_F(AttachPointTest, OneConsoleAtATimeTheSecondIsToldAndTheFirstKeepsItsScreen) {
  OpenNode(1);
  TestConsole first(run + "/node1");
  AttachConsole(first);
  TestConsole second(run + "/node1");
  second.Hello(AttachRequest::kAttach);
  point.Service();
  std::vector<AttachMessage> got = second.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, AttachMessageType::kBusy);
  EXPECT_TRUE(second.ended);

  Frame shown = BlankFrame();
  screen.Write("still here");
  point.Present(screen);
  EXPECT_EQ(first.ApplyFrames(&shown), 1);
  EXPECT_TRUE(SameCells(shown, screen));
}

TEST_F(AttachPointTest, AfterADetachTheKeyboardIsGoneAndTheNextConsoleGetsEverythingAgain) {
  OpenNode(1);
  AttachKeyboard keyboard(point);
  // The screen counts as shown, and beeps as heard, only while a console is attached.
  AttachPresenter presenter(point);
  TerminalSpeaker speaker(&presenter);
  EXPECT_FALSE(speaker.Heard());
  {
    TestConsole console(run + "/node1");
    AttachConsole(console);
    point.Present(screen);
    EXPECT_TRUE(presenter.Shown());
    EXPECT_TRUE(speaker.Heard());
    console.Key({'y', 0x15});  // typed just before detaching: it still counts
  }
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey().ch, 'y');
  point.Service();
  EXPECT_FALSE(point.Attached());
  EXPECT_FALSE(presenter.Shown());
  EXPECT_TRUE(keyboard.Gone());
  EXPECT_TRUE(Logged("Sysop's console detached"));

  screen.Write("changed while nobody looked");
  point.Present(screen);  // to nobody
  TestConsole again(run + "/node1");
  AttachConsole(again);
  Frame shown = BlankFrame();
  point.Present(screen);
  EXPECT_EQ(again.ApplyFrames(&shown), 1);
  EXPECT_TRUE(SameCells(shown, screen));
}

TEST_F(AttachPointTest, AConsoleThatDoesNotReadIsNotWaitedForAndCatchesUpByDifference) {
  OpenNode(1);
  TestConsole console(run + "/node1");
  AttachConsole(console);
  // Far more screens than a socket's buffer holds (300 of 23 changed rows),
  // while the console reads nothing: the door goes on at once each time.
  constexpr int kScreens = 300;
  for (int i = 0; i < kScreens; ++i) {
    for (int row = 1; row <= 23; ++row) {
      screen.GotoXY(1, row);
      for (int column = 0; column < 79; ++column) screen.WriteChar(static_cast<uint8_t>('A' + (i + column) % 26));
    }
    point.Present(screen);
  }
  // Now it reads: what it was sent, then (at the next flushes) the rest.
  Frame shown = BlankFrame();
  int updates = 0;
  for (int round = 0; round < 100 && !SameCells(shown, screen); ++round) {
    updates += console.ApplyFrames(&shown);
    point.Service();
    point.Present(screen);
  }
  EXPECT_TRUE(SameCells(shown, screen));
  EXPECT_LT(updates, kScreens);  // the screens it could not take in time were left out
}

TEST_F(AttachPointTest, TheNodeListingIsAnsweredWithoutAttaching) {
  point.Offer(6, "Jane Doe (Zephyr)");
  point.SetActivity("Is writing Online Message to Line 2");
  TestConsole asker(run + "/node6");
  asker.Hello(AttachRequest::kSummary);
  point.Service();
  std::vector<AttachMessage> got = asker.Take();
  ASSERT_EQ(got.size(), 1u);
  AttachSummary summary;
  ASSERT_TRUE(DecodeSummary(got[0].payload, &summary));
  EXPECT_EQ(summary.node, 6);
  EXPECT_FALSE(summary.attached);
  EXPECT_EQ(summary.caller, "Jane Doe (Zephyr)");
  EXPECT_EQ(summary.activity, "Is writing Online Message to Line 2");
  EXPECT_TRUE(asker.ended);
  EXPECT_FALSE(point.Attached());
}

TEST_F(AttachPointTest, AConnectionThatNeverSaysHelloIsDroppedWhenItsTimeIsUp) {
  OpenNode(1);
  TestConsole silent(run + "/node1");
  point.Service();
  EXPECT_EQ(point.NextDeadlineMs(), clock.NowMs() + AttachPoint::kHelloWaitMs);
  clock.Advance(AttachPoint::kHelloWaitMs - 1);
  point.Service();
  silent.Take();
  EXPECT_FALSE(silent.ended);
  clock.Advance(1);
  point.Service();
  EXPECT_TRUE(silent.Take().empty());
  EXPECT_TRUE(silent.ended);
  EXPECT_EQ(point.NextDeadlineMs(), -1);
}

TEST_F(AttachPointTest, AtTheEndTheConsoleIsToldTheErrorlevelAndNothingIsLeft) {
  OpenNode(1);
  TestConsole console(run + "/node1");
  AttachConsole(console);
  point.End(6);
  std::vector<AttachMessage> got = console.Take();
  ASSERT_EQ(got.size(), 1u);
  int errorlevel = -1;
  ASSERT_TRUE(DecodeEnded(got[0].payload, &errorlevel));
  EXPECT_EQ(errorlevel, 6);
  EXPECT_TRUE(console.ended);
  EXPECT_TRUE(fs::is_empty(run));
}

TEST_F(AttachPointTest, APeerOfAnotherUserIsRefusedAndShownNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user (nobody)";
  OpenNode(1);
  // Opened up so that the check on the door's side is what refuses: the
  // folder and the socket alone would already keep the peer out.
  chmod(folder.Path().c_str(), 0711);
  chmod(run.c_str(), 0711);
  chmod((run + "/node1").c_str(), 0666);
  const std::string path = run + "/node1";
  // The child's result: 0 when the door closed without a byte, 1 when it sent
  // something, 2 when it could not connect at all.
  const int result = AsNobody(
      [&] {
        TestConsole console(path);
        if (!console.Connected()) return 2;
        console.Hello(AttachRequest::kAttach);
        pollfd p{};
        for (int i = 0; i < 100 && !console.ended; ++i) {
          if (!console.Take().empty()) return 1;
          poll(&p, 0, 50);
        }
        return console.ended ? 0 : 3;
      },
      [&] {
        pollfd fds[AttachPoint::kMaxPollDescriptors];
        poll(fds, static_cast<nfds_t>(point.PollDescriptors(fds, AttachPoint::kMaxPollDescriptors)), 50);
        point.Service();
        point.Present(screen);
      });
  if (result == -1) GTEST_SKIP() << "cannot drop root privileges in this environment";
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(point.Attached());
  EXPECT_TRUE(Logged("! ATTACH REFUSED: a console of uid ")) << testing::PrintToString(diagnostics.lines);
}

TEST_F(AttachPointTest, TheIdleWaitWakesWhenAConsoleConnectsAndTakesItIn) {
  LinuxClock realClock;
  AttachPoint real(run, realClock);
  std::string error;
  ASSERT_TRUE(real.Open(1, &error)) << error;
  LinuxIdle idle(nullptr, nullptr, realClock, -1, &real);
  TestConsole console(run + "/node1");
  console.Hello(AttachRequest::kAttach);
  const int64_t start = realClock.SteadyMilliseconds();
  idle.WaitForInput(30000, WaitFor::kLocalKeyboard);  // would hold half a minute without the console
  EXPECT_LT(realClock.SteadyMilliseconds() - start, 10000);
  EXPECT_TRUE(real.Attached());
}

TEST_F(AttachPointTest, TheIdleWaitWatchesTheStopPipeBesideTheAttachPoint) {
  LinuxClock realClock;
  AttachPoint real(run, realClock);
  std::string error;
  ASSERT_TRUE(real.Open(1, &error)) << error;
  int stop[2];
  ASSERT_EQ(pipe2(stop, O_CLOEXEC | O_NONBLOCK), 0);
  LinuxIdle idle(nullptr, nullptr, realClock, stop[0], &real);

  // A stop signal's byte ends a wait that only the attach point would end.
  const char byte = 1;
  ASSERT_EQ(write(stop[1], &byte, 1), 1);
  int64_t start = realClock.SteadyMilliseconds();
  idle.WaitForInput(30000, WaitFor::kLocalKeyboard);
  EXPECT_LT(realClock.SteadyMilliseconds() - start, 10000);
  char drained;
  EXPECT_EQ(read(stop[0], &drained, 1), -1);  // emptied by the wait that saw it
  EXPECT_FALSE(real.Attached());

  // And a console is still taken in by a wait that watches the stop pipe.
  TestConsole console(run + "/node1");
  console.Hello(AttachRequest::kAttach);
  start = realClock.SteadyMilliseconds();
  idle.WaitForInput(30000, WaitFor::kLocalKeyboard);
  EXPECT_LT(realClock.SteadyMilliseconds() - start, 10000);
  EXPECT_TRUE(real.Attached());
  close(stop[0]);
  close(stop[1]);
}

}  // namespace
}  // namespace zyp::platform

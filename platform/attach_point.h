// The attach point of a headless door: a Unix-domain socket named after the
// node, in a run folder only the door's user can enter, through which one
// sysop's console at a time (`zyp --attach N`) sees the local screen and types
// on the local keyboard. Its descriptors are a few more in the idle wait's
// poll: while nobody is attached it costs no wake-up and no system call.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/attach_protocol.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_terminal.h"
#include "platform/keyboard.h"

struct pollfd;

namespace zyp::platform {

// The run folder from the value of ZYP_RUN: that folder, else /tmp/zyp-<uid>
// (the same for the door a BBS service starts and for the sysop's login
// shell); empty when it is "none".
std::string AttachFolder(std::string_view zypRun);
// The attach point of a node in the run folder: "node" and its number.
std::string AttachSocketPath(std::string_view folder, int node);
// The node number of an attach point's file name; 0 when it is not one.
int NodeOfAttachName(std::string_view name);

// Makes the run folder (mode 0700) when it is missing; false with the reason
// when it is not a folder of this user that nobody else can enter.
[[nodiscard]] bool PrepareRunFolder(const std::string& folder, std::string* error);

class AttachPoint : public ConsoleAttach {
 public:
  static constexpr int kMaxPending = 2;  // connections not yet past their hello
  static constexpr int kMaxPollDescriptors = 2 + kMaxPending;
  static constexpr int64_t kHelloWaitMs = 5000;

  AttachPoint(std::string folder, Clock& clock) : folder_(std::move(folder)), clock_(clock) {}
  ~AttachPoint() override { Close(); }
  AttachPoint(const AttachPoint&) = delete;
  AttachPoint& operator=(const AttachPoint&) = delete;

  // Opens the attach point, or says in the diagnostics why there is none.
  void Offer(int node, std::string_view caller) override;
  void SetActivity(std::string_view activity) override;

  // Takes the node's lock in the run folder (another live door of the node
  // keeps it: false), replaces a socket file left by a door that was killed
  // without ever connecting to it, and listens.
  [[nodiscard]] bool Open(int node, std::string* error);
  // Ends the console and removes the socket and the lock.
  void Close();
  bool IsOpen() const { return listenFd_ >= 0; }
  bool Attached() const { return console_.fd >= 0; }
  const std::string& SocketPath() const { return socketPath_; }

  // The descriptors the idle wait adds to its poll (none when closed), and
  // the time by which it must call Service even without input (-1: none).
  int PollDescriptors(pollfd* fds, int room);
  int64_t NextDeadlineMs() const;
  // Accepts and checks connections, reads what consoles sent, sends what is
  // queued; never blocks.
  void Service();

  // The console's side of the presenter and the keyboard.
  void Present(const LocalConsole& console);
  void Bell();
  bool KeyWaiting();
  BiosKey ReadKey();
  void FlushKeys() { keys_.clear(); }
  // The door ends: the console is told the errorlevel (waiting a moment for
  // it to read), then everything is removed.
  void End(int errorlevel);

 private:
  // Hellos and keys: two bytes each.
  static constexpr size_t kMaxMessageFromConsole = 2;

  struct Peer {
    int fd = -1;
    int64_t deadlineMs = 0;
    uint32_t uid = 0;
    int pid = 0;
    AttachMessageReader reader{kMaxMessageFromConsole};
  };

  void Accept();
  void ReadPeer(Peer& peer);
  void Greet(Peer& peer, AttachRequest request);
  void ReadConsole();
  void Queue(AttachMessageType type, std::string_view payload = {});
  // Sends what is queued without waiting; false when the console is gone.
  bool SendQueued();
  void DropConsole(std::string_view why);
  static void ClosePeer(Peer& peer);

  std::string folder_;
  Clock& clock_;
  int node_ = 0;
  std::string caller_, activity_;
  std::string socketPath_, lockPath_;
  int listenFd_ = -1, lockFd_ = -1;
  int socketGuard_ = -1, lockGuard_ = -1;
  Peer pending_[kMaxPending];
  Peer console_;
  std::string outgoing_;  // queued for the console
  bool sendWhole_ = true;  // the console's screen is not known: the next frame goes whole
  Frame sent_;
  uint64_t sentVersion_ = 0;
  std::deque<BiosKey> keys_;
};

// The presenter of a door with an attach point: nothing is shown unless a
// console is attached. Local-only messages still go to the diagnostics.
class AttachPresenter : public ConsolePresenter {
 public:
  explicit AttachPresenter(AttachPoint& point) : point_(point) {}
  void Present(const LocalConsole& console) override { point_.Present(console); }
  void Bell() override { point_.Bell(); }
  bool Headless() const override { return true; }
  bool Shown() const override { return point_.Attached(); }
  void Shutdown() override;

 private:
  AttachPoint& point_;
};

// The keyboard of a door with an attach point: the keys of the attached
// console. It is gone while no console is attached, so a form the sysop left
// by detaching ends as if the terminal had gone.
class AttachKeyboard : public LocalKeyboard {
 public:
  explicit AttachKeyboard(AttachPoint& point) : point_(point) {}
  bool KeyWaiting() override { return point_.KeyWaiting(); }
  BiosKey ReadKey() override { return point_.ReadKey(); }
  void Flush() override { point_.FlushKeys(); }
  bool ScrollLock() override { return false; }
  bool Gone() const override { return !point_.Attached(); }

 private:
  AttachPoint& point_;
};

}  // namespace zyp::platform

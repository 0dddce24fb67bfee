// The attach client: connecting with the other side's credentials checked,
// the attached session's loop (frames in, keys out, resizes followed), the
// terminal put back and the node listing.
#include "platform/attach_client.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/attach_point.h"
#include "platform/attach_protocol.h"
#include "platform/clock_linux.h"
#include "platform/console_terminal.h"
#include "platform/cp437.h"
#include "platform/keyboard_terminal.h"
#include "platform/platform.h"
#include "platform/posix_io.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

constexpr int kAnswerWaitMs = 5000;
constexpr int kWriteStallMs = 2000;
constexpr uint8_t kDetachKeyScan = 0x1B;
constexpr size_t kCallerColumns = 30;

std::string Folder() {
  const char* value = getenv("ZYP_RUN");
  return AttachFolder(value != nullptr ? value : "");
}

void Fail(const std::string& why) {
  const std::string line = "zyp: " + why + "\n";
  (void)!write(2, line.data(), line.size());
}

enum class Reach : uint8_t { kConnected, kNone, kStale, kFailed };

// Connects to a node's attach point. The other side must run as this user or
// as root (root trusts any door): a socket in a folder someone else made could
// belong to a program that wants the sysop's keys.
int ConnectNode(const std::string& folder, int node, Reach* reach, std::string* why) {
  const std::string path = AttachSocketPath(folder, node);
  sockaddr_un address{};
  *reach = Reach::kFailed;
  if (path.size() >= sizeof address.sun_path) {
    *why = path + ": too long for a socket's name";
    return -1;
  }
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = std::string("socket: ") + strerror(errno);
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    const std::string nodeText = "node " + std::to_string(node);
    if (error == ENOENT) {
      *reach = Reach::kNone;
      *why = "no door offers an attach point for " + nodeText + " in " + folder +
             " (zyp --nodes lists those that do)";
    } else if (error == ECONNREFUSED) {
      *reach = Reach::kStale;
      *why = "the attach point of " + nodeText + " (" + path + ") was left by a door that is no longer running";
    } else if (error == EACCES || error == EPERM) {
      *why = "not allowed to reach " + path + ": it belongs to another user";
    } else {
      *why = path + ": " + strerror(error);
    }
    return -1;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      (geteuid() != 0 && peer.uid != geteuid() && peer.uid != 0)) {
    close(fd);
    *why = "refusing " + path + ": the program there runs as uid " + std::to_string(peer.uid) + ", not as you";
    return -1;
  }
  *reach = Reach::kConnected;
  return fd;
}

// Reads until a whole message is there or `timeoutMs` pass; false on time-out,
// end of the connection (`closed` set) or a malformed message.
bool WaitMessage(int fd, AttachMessageReader& reader, AttachMessage* message, int timeoutMs, bool* closed) {
  *closed = false;
  for (int waited = 0;;) {
    switch (reader.Next(message)) {
      case AttachMessageReader::Result::kMessage: return true;
      case AttachMessageReader::Result::kMalformed: return false;
      case AttachMessageReader::Result::kNone: break;
    }
    if (waited >= timeoutMs) return false;
    pollfd p{fd, POLLIN, 0};
    const int slice = std::min(timeoutMs - waited, 100);
    if (poll(&p, 1, slice) == 0) waited += slice;
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      *closed = true;
      return false;
    }
    reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

enum class Outcome : uint8_t { kDetached, kEnded, kLost, kBroken, kTerminalGone };

// The attached session, from the door's first answer to the detach or the end.
class AttachedSession {
 public:
  AttachedSession(int terminal, int socket, AttachMessageReader& reader)
      : terminal_(terminal), socket_(socket), reader_(reader), keyboard_(terminal, clock_), presenter_(terminal) {}

  [[nodiscard]] bool Start() {
    Services services;
    services.clock = &clock_;
    Install(services);
    if (!keyboard_.Start()) return false;
    // A resize is a signal: it is read from a descriptor in the same poll.
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    sigprocmask(SIG_BLOCK, &winch, nullptr);
    resizes_ = signalfd(-1, &winch, SFD_NONBLOCK | SFD_CLOEXEC);
    presenter_.Start();
    return true;
  }

  Outcome Run(const AttachMessage& first) {
    if (!Handle(first)) return outcome_;
    for (;;) {
      if (changed_) presenter_.ShowFrame(frame_);
      changed_ = false;
      if (!SendKeys()) return outcome_;
      pollfd fds[3] = {{terminal_, POLLIN, 0}, {socket_, POLLIN, 0}, {resizes_, POLLIN, 0}};
      const int64_t held = keyboard_.HeldKeyDeadlineMs();
      const int timeout =
          held < 0 ? -1 : static_cast<int>(std::clamp<int64_t>(held - clock_.SteadyMilliseconds(), 0, 1000));
      if (poll(fds, resizes_ >= 0 ? 3 : 2, timeout) < 0 && errno != EINTR) return Outcome::kBroken;
      if (resizes_ >= 0 && (fds[2].revents & POLLIN)) {
        signalfd_siginfo info{};
        while (read(resizes_, &info, sizeof info) > 0) {
        }
        changed_ = true;  // the presenter finds the new size and draws everything
      }
      if (fds[1].revents != 0 && !ReadDoor()) return outcome_;
    }
  }

  // Puts the terminal back; after the door's end its last screen stays readable.
  void Finish(Outcome outcome) {
    presenter_.SetKeepsLastScreen(outcome == Outcome::kEnded);
    presenter_.Shutdown();
    keyboard_.Restore();
    if (resizes_ >= 0) close(resizes_);
  }

  int Errorlevel() const { return errorlevel_; }

 private:
  // Sends the keys typed; false at the detach key, or when the door is gone.
  bool SendKeys() {
    std::string keys;
    bool detach = false;
    while (!detach && keyboard_.KeyWaiting()) {
      const BiosKey key = keyboard_.ReadKey();
      if (key.ch == kDetachKeyChar && key.scan == kDetachKeyScan) detach = true;
      else keys += EncodeAttachMessage(AttachMessageType::kKey, EncodeKey(key));
    }
    if (!keys.empty() && !WriteAll(socket_, keys, kWriteStallMs)) {
      outcome_ = Outcome::kLost;
      return false;
    }
    if (detach) outcome_ = Outcome::kDetached;
    else if (keyboard_.Gone()) outcome_ = Outcome::kTerminalGone;
    return !detach && !keyboard_.Gone();
  }

  // Reads what the door sent; false once the session is over.
  bool ReadDoor() {
    char buffer[16384];
    for (int reads = 0; reads < 16; ++reads) {
      const ssize_t n = read(socket_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        outcome_ = Outcome::kLost;
        return false;
      }
      reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      AttachMessage message;
      for (;;) {
        const AttachMessageReader::Result got = reader_.Next(&message);
        if (got == AttachMessageReader::Result::kNone) break;
        if (got == AttachMessageReader::Result::kMalformed || !Handle(message)) {
          if (got == AttachMessageReader::Result::kMalformed) outcome_ = Outcome::kBroken;
          return false;
        }
      }
    }
    return true;
  }

  // Acts on one message from the door; false once the session is over.
  bool Handle(const AttachMessage& message) {
    switch (message.type) {
      case AttachMessageType::kFrame:
        if (ApplyFrameUpdate(message.payload, &frame_)) {
          changed_ = true;
          return true;
        }
        break;
      case AttachMessageType::kBell:
        presenter_.Bell();
        return true;
      case AttachMessageType::kEnded:
        if (DecodeEnded(message.payload, &errorlevel_)) {
          presenter_.ShowFrame(frame_);
          outcome_ = Outcome::kEnded;
          return false;
        }
        break;
      default:
        break;
    }
    outcome_ = Outcome::kBroken;
    return false;
  }

  int terminal_;
  int socket_;
  AttachMessageReader& reader_;
  LinuxClock clock_;
  TerminalKeyboard keyboard_;
  TerminalPresenter presenter_;
  int resizes_ = -1;
  Frame frame_ = BlankFrame();
  bool changed_ = false;
  Outcome outcome_ = Outcome::kLost;
  int errorlevel_ = -1;
};

void Say(int fd, const std::string& text) { (void)WriteAll(fd, text, kWriteStallMs); }

// A text from a door as this terminal shows it: code page 437 glyphs, no controls.
// A width of 0 takes the text as it is.
std::string Shown(std::string_view text, size_t width) {
  std::string shown = Cp437ToUtf8(width > 0 ? text.substr(0, std::min(text.size(), width)) : text, true);
  if (width > 0 && text.size() < width) shown.append(width - text.size(), ' ');
  return shown;
}

}  // namespace

int RunAttachClient(int node) {
  const std::string folder = Folder();
  if (folder.empty()) {
    Fail("attach points are switched off (ZYP_RUN=none)");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  const int terminal = OpenTerminalDevice("/dev/tty");
  if (terminal < 0) {
    Fail("--attach needs a terminal to show the node's screen on");
    return 1;
  }
  Reach reach;
  std::string why;
  const int socket = ConnectNode(folder, node, &reach, &why);
  if (socket < 0) {
    Fail(why);
    close(terminal);
    return 1;
  }
  AttachMessageReader reader(kAttachMaxPayload);
  AttachMessage first;
  // A door that refuses closes at once, perhaps before the hello is written.
  bool closed = !WriteAll(socket, EncodeAttachMessage(AttachMessageType::kHello, EncodeHello(AttachRequest::kAttach)),
                          kWriteStallMs);
  const bool answered = !closed && WaitMessage(socket, reader, &first, kAnswerWaitMs, &closed);
  if (!answered || first.type == AttachMessageType::kBusy) {
    const std::string nodeText = "node " + std::to_string(node);
    Fail(answered  ? nodeText + " already has a sysop's console attached; only one at a time (Ctrl-] there detaches it)"
         : closed ? nodeText + " refused this console (only the door's own user and root may attach)"
                  : nodeText + " did not answer");
    close(socket);
    close(terminal);
    return 1;
  }
  fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);

  InstallExitGuards();
  AttachedSession session(terminal, socket, reader);
  if (!session.Start()) {
    Fail("cannot put the terminal into raw mode");
    close(socket);
    close(terminal);
    return 1;
  }
  const Outcome outcome = session.Run(first);
  session.Finish(outcome);
  close(socket);
  const std::string nodeText = "node " + std::to_string(node);
  int status = 0;
  switch (outcome) {
    case Outcome::kDetached:
      Say(terminal, "Detached from " + nodeText + "; its door runs on (zyp --attach " + std::to_string(node) +
                        " comes back).\n");
      break;
    case Outcome::kEnded:
      Say(terminal, "The door on " + nodeText + " ended with errorlevel " + std::to_string(session.Errorlevel()) +
                        ".\n");
      break;
    case Outcome::kLost:
      Say(terminal, "The door on " + nodeText + " ended without an errorlevel (killed, or its socket broke).\n");
      status = 1;
      break;
    case Outcome::kBroken:
      Say(terminal, "zyp: " + nodeText + " sent what this zyp does not understand; detached.\n");
      status = 1;
      break;
    case Outcome::kTerminalGone:
      status = 1;
      break;
  }
  close(terminal);
  return status;
}

int RunNodeListing() {
  const std::string folder = Folder();
  if (folder.empty()) {
    Fail("attach points are switched off (ZYP_RUN=none)");
    return 1;
  }
  std::vector<int> nodes;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (int node = NodeOfAttachName(entry->d_name); node > 0) nodes.push_back(node);
    }
    closedir(dir);
  } else if (errno != ENOENT) {
    Fail(folder + ": " + strerror(errno));
    return 1;
  }
  std::sort(nodes.begin(), nodes.end());
  std::string out;
  for (int node : nodes) {
    Reach reach;
    std::string why;
    const int socket = ConnectNode(folder, node, &reach, &why);
    if (socket < 0) {
      // A file left by a door that was killed is nothing to attach to.
      if (reach != Reach::kStale) Fail(why);
      continue;
    }
    AttachMessageReader reader(kAttachMaxPayload);
    AttachMessage answer;
    AttachSummary summary;
    bool closed = false;
    const bool told =
        WriteAll(socket, EncodeAttachMessage(AttachMessageType::kHello, EncodeHello(AttachRequest::kSummary)),
                 kWriteStallMs) &&
        WaitMessage(socket, reader, &answer, kAnswerWaitMs, &closed) && answer.type == AttachMessageType::kSummary &&
        DecodeSummary(answer.payload, &summary);
    close(socket);
    if (!told) {
      Fail("node " + std::to_string(node) + " did not answer");
      continue;
    }
    if (out.empty()) out = "Node  " + Shown("Caller", kCallerColumns) + "  Console   Activity\n";
    char number[8];
    snprintf(number, sizeof number, "%4d", node);
    out += std::string(number) + "  " + Shown(summary.caller.empty() ? "-" : summary.caller, kCallerColumns) + "  " +
           (summary.attached ? "attached" : "free    ") + "  " + Shown(summary.activity, 0) + "\n";
  }
  if (out.empty()) out = "No node can be attached: no door offers an attach point in " + folder + ".\n";
  const bool written = fwrite(out.data(), 1, out.size(), stdout) == out.size();
  return fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace zyp::platform

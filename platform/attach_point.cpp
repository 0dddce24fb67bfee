// The door's attach point: run folder, node lock, listening socket, checked
// connections, and the one attached console's frames and keys.
#include "platform/attach_point.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

constexpr size_t kMaxKeys = 256;            // keys not yet taken; beyond, the console's bytes wait in the socket
constexpr size_t kReadChunk = 512;
constexpr size_t kMaxQueuedBells = 64 * 1024;  // bytes queued beyond which bells are dropped
constexpr int kAcceptsPerService = 8;
constexpr int kLockTries = 3;
constexpr int kEndPolls = 10;               // the ending door waits at most this many 100 ms for the console
constexpr int kEndPollMs = 100;
constexpr int kListenBacklog = 8;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string ErrnoText(int error) { return strerror(error); }

std::string Octal(unsigned mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

std::string Cut(std::string_view text) { return std::string(text.substr(0, std::min(text.size(), kSummaryTextMax))); }

}  // namespace

std::string AttachFolder(std::string_view zypRun) {
  if (zypRun == "none") return {};
  if (zypRun.empty()) return "/tmp/zyp-" + std::to_string(geteuid());
  std::string folder(zypRun);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string AttachSocketPath(std::string_view folder, int node) {
  return std::string(folder) + "/node" + std::to_string(node);
}

int NodeOfAttachName(std::string_view name) {
  if (!name.starts_with("node")) return 0;
  name.remove_prefix(4);
  if (name.empty() || name.size() > 3 || name[0] == '0') return 0;
  int node = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return 0;
    node = node * 10 + (c - '0');
  }
  return node <= 255 ? node : 0;
}

bool PrepareRunFolder(const std::string& folder, std::string* error) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) || lstat(folder.c_str(), &st) != 0) {
      *error = folder + ": " + ErrnoText(errno);
      return false;
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = folder + " is not a folder";
    return false;
  }
  if (st.st_uid != geteuid()) {
    *error = folder + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    *error = folder + " is open to other users (mode " + Octal(st.st_mode) + "; chmod 700 it)";
    return false;
  }
  return true;
}

void AttachPoint::Offer(int node, std::string_view caller) {
  caller_ = Cut(caller);
  if (folder_.empty()) return;  // switched off
  std::string error;
  if (Open(node, &error)) {
    DiagnosticLine("Sysop's console: zyp --attach " + std::to_string(node) + " (" + socketPath_ + ")");
  } else {
    DiagnosticLine("! NO ATTACH POINT: " + error);
  }
}

void AttachPoint::SetActivity(std::string_view activity) { activity_ = Cut(activity); }

bool AttachPoint::Open(int node, std::string* error) {
  Close();
  if (folder_.empty()) {
    *error = "attach points are switched off (ZYP_RUN=none)";
    return false;
  }
  if (node < 1 || node > 255) {
    *error = "no node number";
    return false;
  }
  if (!PrepareRunFolder(folder_, error)) return false;
  const std::string socketPath = AttachSocketPath(folder_, node);
  const std::string lockPath = socketPath + ".lock";
  sockaddr_un address{};
  if (socketPath.size() >= sizeof address.sun_path) {
    *error = socketPath + ": too long for a socket's name";
    return false;
  }

  // The node's lock: held for the door's life, released by the kernel however
  // the process ends. A lock file removed by a door that was ending just then
  // is no lock: the next try opens a new one.
  int lock = -1;
  for (int tries = 0; tries < kLockTries && lock < 0; ++tries) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      *error = lockPath + ": " + ErrnoText(errno);
      return false;
    }
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct stat held {}, named {};
    const bool current = fstat(fd, &held) == 0 && lstat(lockPath.c_str(), &named) == 0 && SameFile(held, named);
    if (locked && current) {
      lock = fd;
      break;
    }
    close(fd);
    if (!locked && current) {
      *error = "another door of node " + std::to_string(node) + " has it (" + socketPath + ")";
      return false;
    }
  }
  if (lock < 0) {
    *error = lockPath + ": cannot be locked";
    return false;
  }

  // With the lock held, whatever has the socket's name was left by a door of
  // this node that was killed: it is removed unread, never connected to.
  struct stat old {};
  if (lstat(socketPath.c_str(), &old) == 0 && (S_ISDIR(old.st_mode) || unlink(socketPath.c_str()) != 0)) {
    *error = socketPath + ": cannot replace what is there";
    unlink(lockPath.c_str());
    close(lock);
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, socketPath.data(), socketPath.size());
  // Made 0600 from the start, so there is no moment in which others may connect.
  const mode_t savedMask = umask(0177);
  const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  umask(savedMask);
  if (!bound || chmod(socketPath.c_str(), 0600) != 0 || listen(fd, kListenBacklog) != 0) {
    *error = socketPath + ": " + ErrnoText(errno);
    if (bound) unlink(socketPath.c_str());
    if (fd >= 0) close(fd);
    unlink(lockPath.c_str());
    close(lock);
    return false;
  }
  node_ = node;
  listenFd_ = fd;
  lockFd_ = lock;
  socketPath_ = socketPath;
  lockPath_ = lockPath;
  socketGuard_ = GuardFileRemoval(socketPath_);
  lockGuard_ = GuardFileRemoval(lockPath_);
  return true;
}

void AttachPoint::Close() {
  DropConsole({});
  for (Peer& peer : pending_) ClosePeer(peer);
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(socketPath_.c_str());
  }
  if (lockFd_ >= 0) {
    // Removed while still held, so no other door can hold a lock on a file
    // that has no name any more.
    unlink(lockPath_.c_str());
    close(lockFd_);
  }
  ForgetFileRemoval(socketGuard_);
  ForgetFileRemoval(lockGuard_);
  listenFd_ = lockFd_ = socketGuard_ = lockGuard_ = -1;
  socketPath_.clear();
  lockPath_.clear();
}

int AttachPoint::PollDescriptors(pollfd* fds, int room) {
  int count = 0;
  auto add = [&](int fd, short events) {
    if (fd >= 0 && events != 0 && count < room) fds[count++] = pollfd{fd, events, 0};
  };
  add(listenFd_, POLLIN);
  for (const Peer& peer : pending_) add(peer.fd, POLLIN);
  add(console_.fd, static_cast<short>((keys_.size() < kMaxKeys ? POLLIN : 0) | (outgoing_.empty() ? 0 : POLLOUT)));
  return count;
}

int64_t AttachPoint::NextDeadlineMs() const {
  int64_t next = -1;
  for (const Peer& peer : pending_) {
    if (peer.fd >= 0 && (next < 0 || peer.deadlineMs < next)) next = peer.deadlineMs;
  }
  return next;
}

void AttachPoint::Service() {
  if (listenFd_ < 0) return;
  Accept();
  for (Peer& peer : pending_) {
    if (peer.fd >= 0) ReadPeer(peer);
  }
  if (Attached()) ReadConsole();
  if (Attached()) (void)SendQueued();
  // A connection that says nothing is dropped once its time is up.
  const int64_t now = clock_.SteadyMilliseconds();
  for (Peer& peer : pending_) {
    if (peer.fd >= 0 && now >= peer.deadlineMs) ClosePeer(peer);
  }
}

void AttachPoint::Accept() {
  for (int i = 0; i < kAcceptsPerService; ++i) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none left (or a failure the next wake-up retries)
    }
    // Only this user and root may see the session; anyone else gets nothing.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || (peer.uid != geteuid() && peer.uid != 0)) {
      close(fd);
      DiagnosticLine("! ATTACH REFUSED: a console of uid " + std::to_string(peer.uid));
      continue;
    }
    Peer* slot = nullptr;
    for (Peer& p : pending_) {
      if (p.fd < 0) slot = &p;
    }
    if (slot == nullptr) {
      close(fd);
      continue;
    }
    ClosePeer(*slot);
    slot->fd = fd;
    slot->deadlineMs = clock_.SteadyMilliseconds() + kHelloWaitMs;
    slot->uid = peer.uid;
    slot->pid = peer.pid;
  }
}

void AttachPoint::ReadPeer(Peer& peer) {
  char buffer[16];
  const ssize_t n = recv(peer.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) {
    ClosePeer(peer);
    return;
  }
  peer.reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  AttachMessage message;
  const AttachMessageReader::Result got = peer.reader.Next(&message);
  if (got == AttachMessageReader::Result::kNone) return;
  AttachRequest request{};
  if (got == AttachMessageReader::Result::kMalformed || message.type != AttachMessageType::kHello ||
      !DecodeHello(message.payload, &request)) {
    ClosePeer(peer);
    return;
  }
  Greet(peer, request);
}

void AttachPoint::Greet(Peer& peer, AttachRequest request) {
  if (request == AttachRequest::kSummary || Attached()) {
    // A fresh socket's buffer holds the few bytes of either answer.
    const std::string answer =
        request == AttachRequest::kSummary
            ? EncodeAttachMessage(AttachMessageType::kSummary,
                                  EncodeSummary(AttachSummary{node_, Attached(), caller_, activity_}))
            : EncodeAttachMessage(AttachMessageType::kBusy);
    (void)send(peer.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ClosePeer(peer);
    return;
  }
  console_ = peer;
  peer.fd = -1;
  ClosePeer(peer);
  outgoing_.clear();
  keys_.clear();
  sendWhole_ = true;  // the whole screen goes at the next flush of output
  DiagnosticLine("Sysop's console attached (uid " + std::to_string(console_.uid) + ", pid " +
                 std::to_string(console_.pid) + ")");
  ReadConsole();  // keys that came with the hello
}

void AttachPoint::ReadConsole() {
  for (int reads = 0; reads < 8; ++reads) {
    AttachMessage message;
    while (keys_.size() < kMaxKeys) {
      const AttachMessageReader::Result got = console_.reader.Next(&message);
      if (got == AttachMessageReader::Result::kNone) break;
      BiosKey key;
      if (got == AttachMessageReader::Result::kMalformed || message.type != AttachMessageType::kKey ||
          !DecodeKey(message.payload, &key)) {
        DropConsole("dropped: it broke the protocol");
        return;
      }
      keys_.push_back(key);
    }
    if (keys_.size() >= kMaxKeys) return;
    char buffer[kReadChunk];
    const ssize_t n = recv(console_.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      DropConsole("detached");
      return;
    }
    console_.reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

void AttachPoint::Queue(AttachMessageType type, std::string_view payload) {
  outgoing_ += EncodeAttachMessage(type, payload);
}

bool AttachPoint::SendQueued() {
  while (!outgoing_.empty()) {
    const ssize_t n = send(console_.fd, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      outgoing_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    DropConsole("gone");
    return false;
  }
  return true;
}

void AttachPoint::Present(const LocalConsole& console) {
  if (!Attached()) return;
  // A console that has not read what it got is sent nothing more until it
  // has: then it gets the difference to what it has, not every step between.
  if (!SendQueued() || !outgoing_.empty()) return;
  if (!sendWhole_ && console.Version() == sentVersion_) return;
  Frame frame = CaptureFrame(console);
  Queue(AttachMessageType::kFrame, EncodeFrameUpdate(sendWhole_ ? nullptr : &sent_, frame));
  sent_ = frame;
  sentVersion_ = console.Version();
  sendWhole_ = false;
  (void)SendQueued();
}

void AttachPoint::Bell() {
  if (!Attached() || outgoing_.size() > kMaxQueuedBells) return;
  Queue(AttachMessageType::kBell);
  (void)SendQueued();
}

bool AttachPoint::KeyWaiting() {
  if (keys_.empty() && Attached()) ReadConsole();
  return !keys_.empty();
}

BiosKey AttachPoint::ReadKey() {
  if (!KeyWaiting()) return {};
  BiosKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void AttachPoint::End(int errorlevel) {
  if (Attached()) {
    Queue(AttachMessageType::kEnded, EncodeEnded(errorlevel));
    for (int i = 0; i < kEndPolls && SendQueued() && !outgoing_.empty(); ++i) {
      pollfd p{console_.fd, POLLOUT, 0};
      poll(&p, 1, kEndPollMs);
    }
  }
  Close();
}

void AttachPoint::DropConsole(std::string_view why) {
  if (console_.fd < 0) return;
  ClosePeer(console_);
  outgoing_.clear();
  sendWhole_ = true;
  // Keys it sent before it went still count; the next console starts afresh.
  if (!why.empty()) DiagnosticLine("Sysop's console " + std::string(why));
}

void AttachPoint::ClosePeer(Peer& peer) {
  if (peer.fd >= 0) close(peer.fd);
  peer.fd = -1;
  peer.reader = AttachMessageReader(kMaxMessageFromConsole);
}

void AttachPresenter::Shutdown() { point_.End(Ending().exitCode); }

}  // namespace zyp::platform

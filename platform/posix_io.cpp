// Descriptor helpers: open checks, whole writes, and descriptor identities.
#include "platform/posix_io.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace zyp::platform {
namespace {

// Counts from an arbitrary start, so only the difference between two readings means anything;
// setting the wall clock does not disturb it.
int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool DescriptorOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

int OpenTerminalDevice(const char* path) {
  // O_NONBLOCK also keeps the open from waiting for carrier on a serial device, and it stays set
  // on the descriptor returned.
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && !isatty(fd)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

bool WriteAll(int fd, std::string_view bytes, int stallMs) {
  int64_t lastProgress = MonotonicMs();
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      // Each accepted piece restarts the stall limit, so a slow but moving write may take longer
      // than stallMs in all.
      lastProgress = MonotonicMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // With stallMs 2000 and the last progress 1500 ms ago, 500 is left and poll waits no longer
    // than that.
    int64_t left = stallMs - (MonotonicMs() - lastProgress);
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left < 1000 ? left : 1000)) < 0 && errno != EINTR) return false;
    // poll reports these as a success without setting errno, so the caller's reason is set here.
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      errno = EIO;
      return false;
    }
  }
  return true;
}

DescriptorIdentity IdentifyDescriptor(int fd) {
  DescriptorIdentity id;
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return id;
  id.valid = true;
  if (isatty(fd)) {
    id.terminal = true;
    unsigned int dev = 0;
    // TIOCGDEV names the terminal behind /dev/tty; st_rdev would name /dev/tty itself.
    id.device = ioctl(fd, TIOCGDEV, &dev) == 0 ? dev : st.st_rdev;
    return id;
  }
  // An inode number is unique only within its device, so both are kept.
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return id;
}

DescriptorIdentity IdentifyTerminalPath(const char* path) {
  DescriptorIdentity id;
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISCHR(st.st_mode)) return id;
  id.valid = true;
  id.terminal = true;
  id.device = st.st_rdev;
  return id;
}

// Two failed lookups compare equal field by field; the valid checks keep them from passing as one
// terminal.
bool SameIdentity(const DescriptorIdentity& a, const DescriptorIdentity& b) { return a.valid && b.valid && a == b; }

}  // namespace zyp::platform

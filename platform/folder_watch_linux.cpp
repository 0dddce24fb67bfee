// The inotify folder watch. The door cares about a file being there, being
// closed after writing, and being gone; writes in between are not watched, so
// a sender writing a message wakes the door twice at most (created, closed).
#include "platform/folder_watch_linux.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace zyp::platform {
namespace {

constexpr uint32_t kWatchedChanges =
    IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF;
// The watch is over: the folder went, or was moved, or its file system unmounted.
constexpr uint32_t kWatchEnds = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

FolderChange ChangeOf(uint32_t mask) {
  if (mask & (IN_CREATE | IN_MOVED_TO)) return FolderChange::kAppeared;
  if (mask & IN_CLOSE_WRITE) return FolderChange::kClosedWritten;
  return FolderChange::kGone;
}

}  // namespace

LinuxFolderWatch::~LinuxFolderWatch() { Stop(); }

void LinuxFolderWatch::Stop() {
  if (fd_ >= 0) close(fd_);  // gives the instance back to the user's count
  fd_ = wd_ = -1;
}

bool LinuxFolderWatch::Watch(const std::string& hostFolder) {
  Stop();
  dead_ = false;
  kept_.clear();
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);  // EMFILE once the user's instances are used up
  if (fd_ < 0) return false;
  wd_ = inotify_add_watch(fd_, hostFolder.c_str(), kWatchedChanges | IN_ONLYDIR);
  if (wd_ < 0) {
    Stop();
    return false;
  }
  return true;
}

void LinuxFolderWatch::Collect() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[4096];
  while (!dead_) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: the queue is empty
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        kept_.push_back({"", FolderChange::kLost});
      } else if (event.mask & kWatchEnds) {
        dead_ = true;  // from now on the door looks on its own
        kept_.push_back({"", FolderChange::kLost});
      } else if (event.len > 0) {
        FolderEvent change{std::string(name, strnlen(name, event.len)), ChangeOf(event.mask)};
        if (kept_.size() < kMaxKept) {
          kept_.push_back(std::move(change));
        } else if (kept_.back().change != FolderChange::kLost) {
          kept_.back() = {"", FolderChange::kLost};  // too many to keep: look at everything
        }
      }
    }
  }
  if (dead_) Stop();  // a dead watch holds no instance
}

void LinuxFolderWatch::Take(std::vector<FolderEvent>* events, bool collectFirst) {
  if (collectFirst) Collect();
  events->swap(kept_);
  kept_.clear();
}

}  // namespace zyp::platform

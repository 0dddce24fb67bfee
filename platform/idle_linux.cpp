// The poll-based idle wait.
#include "platform/idle_linux.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/attach_point.h"

namespace zyp::platform {

void LinuxIdle::WaitForInput(int64_t milliseconds, WaitFor what) {
  // Caller's bytes pending do not end a wait on the local keyboard: such a loop
  // never reads them, and poll would return at once again and again.
  SerialPort* line = what == WaitFor::kBothEnds ? line_ : nullptr;
  // Caller's bytes already read ahead (by a carrier check) would not wake poll.
  // Keys are only read by the key poll, which has found none when the door idles.
  if (line != nullptr && line->DataReady()) return;
  if (milliseconds <= 0) return;
  pollfd fds[4 + AttachPoint::kMaxPollDescriptors];
  int count = 0;
  // A keyboard or line that has gone away has no handle: it cannot wake the wait.
  // The stop pipe wakes every wait, whatever it reads.
  for (int fd : {keyboard_ != nullptr ? keyboard_->WaitHandle() : -1, line != nullptr ? line->WaitHandle() : -1}) {
    if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
  }
  const int stopAt = stopFd_ >= 0 ? count : -1;
  if (stopAt >= 0) fds[count++] = pollfd{stopFd_, POLLIN, 0};
  // The watch's changes are for the checks of a key poll, which a loop on the
  // local keyboard alone does not make.
  const int watchAt = watch_ != nullptr && what == WaitFor::kBothEnds && watch_->WaitHandle() >= 0 ? count : -1;
  if (watchAt >= 0) fds[count++] = pollfd{watch_->WaitHandle(), POLLIN, 0};
  // The attach point is the local keyboard's too: it is watched in either wait.
  const int attachFrom = count;
  int64_t attachDeadline = -1;
  if (attach_ != nullptr) {
    count += attach_->PollDescriptors(fds + count, AttachPoint::kMaxPollDescriptors);
    attachDeadline = attach_->NextDeadlineMs();
    if (attachDeadline >= 0) {
      milliseconds = std::clamp<int64_t>(attachDeadline - clock_.SteadyMilliseconds(), 0, milliseconds);
    }
  }
  if (count == 0) {
    clock_.Sleep(milliseconds);
    return;
  }
  // A signal ends the wait early, which is allowed: the caller polls again.
  // The stop pipe wakes it even when the signal came just before poll().
  poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::min<int64_t>(milliseconds, 60000)));
  // The changes are moved out of the kernel's queue, so they wake this wait only.
  if (watchAt >= 0 && fds[watchAt].revents != 0) watch_->Collect();
  if (stopAt >= 0 && fds[stopAt].revents != 0) DrainStopPipe();
  if (count == attachFrom) return;
  bool stirred = attachDeadline >= 0 && clock_.SteadyMilliseconds() >= attachDeadline;
  for (int i = attachFrom; i < count; ++i) stirred = stirred || fds[i].revents != 0;
  if (stirred) attach_->Service();
}

void LinuxIdle::DrainStopPipe() {
  if (stopFd_ < 0) return;
  char drain[16];
  while (read(stopFd_, drain, sizeof drain) > 0) {
  }
}

// The attach point is left alone here: a pause is a second or so (the screen
// was presented as it began), and the attached console's keys wait for the
// next key poll as the local keyboard's do.
void LinuxIdle::WaitForLine(int64_t milliseconds) {
  if (milliseconds <= 0) return;
  const int fd = line_ != nullptr ? line_->WaitHandle() : -1;
  if (fd < 0) {
    clock_.Sleep(milliseconds);
    return;
  }
  // Bytes that came meanwhile are read ahead into the line's buffer (which also
  // notices a peer that has gone), so that only new ones end the wait. A full
  // buffer leaves the descriptor readable: the wait is then a plain sleep.
  if (!line_->Carrier()) return;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    clock_.Sleep(milliseconds);
    return;
  }
  // The stop pipe ends the wait too, so a stop is served at once.
  pollfd fds[2] = {p, pollfd{stopFd_, POLLIN, 0}};
  poll(fds, stopFd_ >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(milliseconds, 60000)));
  if (stopFd_ >= 0 && fds[1].revents != 0) DrainStopPipe();
}

}  // namespace zyp::platform

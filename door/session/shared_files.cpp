// Shared node folders, locks with a bounded wait, and locked appends.
#include "door/session/shared_files.h"

#include <algorithm>
#include <string>

#include "common/dos_names.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "door/session/node_files.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// Pause between two tries at a lock another holder has.
constexpr int64_t kLockRetryMs = 50;
// Times a sender opens the file again because the receiver took it meanwhile.
constexpr int kTakenRounds = 3;

struct State {
  bool sharedDecided = false;
  bool shared = false;
  bool noLocksLogged = false;
};
State state;

// The last component of a DOS name, as the log shows it.
std::string ShortName(std::string_view name) {
  const DosPathParts parts = SplitDosPath(name);
  return parts.name + parts.ext;
}

}  // namespace

bool NodeFoldersShared() {
  if (!state.sharedDecided) {
    const DoorSession& s = Session();
    platform::FileSystem& files = platform::Files();
    state.shared = files.SharedFolder(s.semaphorePath, nullptr) || files.SharedFolder(s.raPath, nullptr);
    state.sharedDecided = true;
  }
  return state.shared;
}

LockOutcome LockWithin(int handle, std::string_view name, int64_t start, int64_t length, platform::LockMode mode) {
  platform::FileSystem& files = platform::Files();
  const int64_t giveUpAt = platform::SteadyMs() + kLockWaitMs;
  for (;;) {
    const platform::LockTry tried = files.TryLock(handle, start, length, mode);
    if (tried == platform::LockTry::kLocked) return LockOutcome::kHeld;
    if (tried == platform::LockTry::kUnsupported) {
      if (!state.noLocksLogged) {
        state.noLocksLogged = true;
        WriteLogLine("No file locks on " + ShortName(name) + ": nodes write without them");
      }
      return LockOutcome::kUnsupported;
    }
    const int64_t left = giveUpAt - platform::SteadyMs();
    if (left <= 0) {
      WriteLogLine("Lock on " + ShortName(name) + " held over " + std::to_string(kLockWaitMs / 1000) +
                   " s by another program: going ahead without it");
      return LockOutcome::kTimedOut;
    }
    platform::Delay(std::min(left, kLockRetryMs));
  }
}

ScopedLock::ScopedLock(int handle, std::string_view name, int64_t start, int64_t length, platform::LockMode mode)
    : handle_(handle), start_(start), length_(length), outcome_(LockWithin(handle, name, start, length, mode)) {}

ScopedLock::~ScopedLock() {
  if (outcome_ == LockOutcome::kHeld) platform::Files().Unlock(handle_, start_, length_);
}

bool AppendNodeFile(std::string_view name, std::string_view bytes, int* dosError) {
  platform::FileSystem& files = platform::Files();
  for (int round = 1;; ++round) {
    int error = 0;
    const int handle = OpenHandle(name, platform::FileOpen::kAppendOrNew, Folder::kShared, &error);
    if (handle < 0) {
      if (dosError != nullptr) *dosError = error;
      return false;
    }
    bool ok = true;
    bool taken = false;
    {
      ScopedLock lock(handle, name, 0, 0, platform::LockMode::kWriting);
      // The receiver renames the file away under its own lock: once this
      // holds the lock, the name tells whether the file is still the one to
      // write to. After a time-out nothing is known; the bytes go in as they would unlocked.
      taken = lock.Outcome() == LockOutcome::kHeld && round < kTakenRounds && !files.StillNamed(handle, name);
      // One write at the end of the file, so that no other sender's bytes
      // come between the lines of this one.
      if (!taken && !bytes.empty()) ok = files.Write(handle, bytes.data(), bytes.size(), &error);
    }
    files.Close(handle);
    if (taken) continue;
    if (dosError != nullptr) *dosError = ok ? 0 : error;
    return ok;
  }
}

void ResetSharedFiles() { state = State{}; }

}  // namespace zyp

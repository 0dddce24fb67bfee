// What nodes on several machines need of the files they exchange: the one
// answer to whether the node folders are shared with other machines, record
// locks taken with a bounded wait, and appends to another node's file under
// its lock. Programs that do not lock go on working beside them as before.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace zyp {

// True when the semaphore folder or the BBS home (USERON.BBS) lies on a file
// system other machines share (NFS, SMB, FUSE ...) or ZYP_SHARED=1 says so;
// decided once a session. What other machines do there, no watch of this
// machine reports, so the door then keeps to its timed checks.
bool NodeFoldersShared();

// How long a lock is waited for: a holder that died or stopped holds up a
// node this long at most.
inline constexpr int64_t kLockWaitMs = 3000;

enum class LockOutcome : uint8_t {
  kHeld,         // locked until Unlock or Close
  kTimedOut,     // another holder kept it past kLockWaitMs (logged)
  kUnsupported,  // the file system keeps no locks (logged once a session)
};

// Locks a byte range of an open handle, trying again while another holder has
// it, for kLockWaitMs at most; each pause watches the caller's line. `name` is
// the file's, for the log. The caller goes on whatever the outcome, without
// the lock when it could not be had.
LockOutcome LockWithin(int handle, std::string_view name, int64_t start, int64_t length, platform::LockMode mode);

// A lock held for the length of a scope (given back before the handle closes).
class ScopedLock {
 public:
  ScopedLock(int handle, std::string_view name, int64_t start, int64_t length, platform::LockMode mode);
  ~ScopedLock();
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  LockOutcome Outcome() const { return outcome_; }

 private:
  int handle_;
  int64_t start_, length_;
  LockOutcome outcome_;
};

// Appends bytes to a file another node takes (its message file) with one
// write at the end, under a lock on the whole file; a missing file is
// created. When the receiver took the file away while this waited for the
// lock, the bytes go into the file now under the name. False with the DOS
// error code of the open or the write.
[[nodiscard]] bool AppendNodeFile(std::string_view name, std::string_view bytes, int* dosError);

// Module state back to its start.
void ResetSharedFiles();

}  // namespace zyp

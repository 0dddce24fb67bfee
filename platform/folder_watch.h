// Changes to the files of a folder as the kernel reports them, so the door can
// act on another node's file at once instead of at its next timed look. A
// watch may be unavailable (the kernel's per-user limit reached, a folder that
// cannot be watched) or die later (the folder removed, events lost): the door
// then keeps to its timed looks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zyp::platform {

// What happened to a name in a watched folder.
enum class FolderChange : uint8_t {
  kAppeared,     // created, or moved in from elsewhere
  kClosedWritten,  // a process that had it open for writing closed it
  kGone,         // deleted, or moved away
  kLost,         // events were dropped (queue full): anything may have changed
};

struct FolderEvent {
  std::string name;  // as the folder spells it; empty for kLost
  FolderChange change = FolderChange::kLost;
};

class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
  // Starts watching a folder (a host path). False when it cannot be watched;
  // one watch serves one folder, a second call replaces the first.
  [[nodiscard]] virtual bool Watch(const std::string& hostFolder) = 0;
  // True while the watch reports every change (it started and has not died).
  virtual bool Live() const = 0;
  // Descriptor the idle wait sleeps on, or -1.
  virtual int WaitHandle() const { return -1; }
  // Moves what the kernel has queued into the watch's own store. The idle wait
  // does this when the descriptor turns readable, so one change wakes one wait,
  // whether or not the loop that waited takes it.
  virtual void Collect() = 0;
  // Replaces *events with the changes stored since the last call (after
  // collecting what is queued now, with `collectFirst`); never blocks.
  virtual void Take(std::vector<FolderEvent>* events, bool collectFirst) = 0;
};

}  // namespace zyp::platform

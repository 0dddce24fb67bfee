// The semaphore folder's watch, turned into this node's news. The watch
// reports every file of the folder (other nodes' activity texts too); only
// the names this node acts on are kept.
#include "door/input/node_watch.h"

#include <string>
#include <vector>

#include "common/dos_names.h"
#include "common/text.h"
#include "door/session/door_session.h"
#include "door/session/node_exchange.h"
#include "door/session/shared_files.h"
#include "platform/platform.h"

namespace zyp {
namespace {

struct State {
  bool started = false;
  uint64_t folderChanges = 0;
  bool messageNews = false;
  bool exitNews = false;
  bool goneNews = false;
  std::string goneName;  // upper case; empty when no wait looks for a file to go
  // Names (upper case) a writer closed since the last ask.
  std::vector<std::string> closedWritten;
  std::vector<platform::FolderEvent> events;
};
State state;

std::string UpperLastName(std::string_view name) {
  size_t cut = name.find_last_of("\\/:");
  return AsciiUpper(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

void NoteClosed(const std::string& upper) {
  for (const std::string& known : state.closedWritten) {
    if (known == upper) return;
  }
  state.closedWritten.push_back(upper);
}

}  // namespace

bool NodeWatchWanted() {
  const std::string setting = AsciiUpper(platform::ThisProcess().GetEnv("ZYP_WATCH"));
  if (setting == "OFF" || setting == "0" || setting == "NO") return false;
  // Other machines' writes to a shared folder are not reported on this one:
  // there the timed looks, made every 90 hundredths, find them.
  return !NodeFoldersShared();
}

void StartNodeWatch() {
  platform::FolderWatch* watch = platform::Watcher();
  if (watch == nullptr || !NodeWatchWanted()) return;
  std::string folder;
  int error = 0;
  if (!platform::Files().Resolve(Session().semaphorePath, false, &folder, &error)) return;
  state.started = watch->Watch(folder);
}

bool NodeWatchLive() {
  const platform::FolderWatch* watch = platform::Watcher();
  return state.started && watch != nullptr && watch->Live();
}

void TakeNodeWatchNews(bool collect) {
  platform::FolderWatch* watch = platform::Watcher();
  if (!state.started || watch == nullptr) return;
  watch->Take(&state.events, collect);
  if (state.events.empty()) return;
  const int node = Session().nodeNumber;
  const std::string messages = AsciiUpper(NodeFileName(NodeFile::kMessages, node));
  const std::string taken = AsciiUpper(NodeFileName(NodeFile::kTakenMessages, node));
  const std::string exitPattern = AsciiUpper(NodeFileName(NodeFile::kExitPattern, node));
  state.folderChanges += state.events.size();
  for (const platform::FolderEvent& event : state.events) {
    if (event.change == platform::FolderChange::kLost) {  // anything may have happened
      state.messageNews = state.exitNews = true;
      state.goneNews = !state.goneName.empty();
      continue;
    }
    const std::string name = AsciiUpper(event.name);
    if (name == messages || name == taken) {
      state.messageNews = true;
      // Only the file senders write to: once taken, a writer still at it may
      // add to the private file, which is never counted complete on a close.
      if (name == messages && event.change == platform::FolderChange::kClosedWritten) NoteClosed(name);
    }
    if (event.change == platform::FolderChange::kAppeared && DosWildMatch(name, exitPattern)) state.exitNews = true;
    if (event.change == platform::FolderChange::kGone && name == state.goneName) state.goneNews = true;
  }
  state.events.clear();
}

uint64_t SemaphoreFolderChanges() { return state.folderChanges; }

bool MessageNews() { return state.messageNews; }
void ClearMessageNews() { state.messageNews = false; }

bool TakeClosedAfterWriting(std::string_view name) {
  const std::string upper = UpperLastName(name);
  for (size_t i = 0; i < state.closedWritten.size(); ++i) {
    if (state.closedWritten[i] == upper) {
      state.closedWritten.erase(state.closedWritten.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool TakeExitNews() {
  const bool news = state.exitNews;
  state.exitNews = false;
  return news;
}

void WatchForGone(std::string_view name) {
  state.goneName = UpperLastName(name);
  state.goneNews = false;
}

bool TakeGoneNews() {
  const bool news = state.goneNews;
  state.goneNews = false;
  return news;
}

void StopWatchingForGone() {
  state.goneName.clear();
  state.goneNews = false;
}

void ResetNodeWatch() { state = State{}; }

}  // namespace zyp

// The watch of the semaphore folder: this node's message file and exit
// semaphores, and the file a wait of this node looks for to go. The one place
// that decides whether the door watches at all; without a live watch the
// timed checks find everything on their own, as they also do after a watch dies.
#pragma once

#include <string_view>

namespace zyp {

// Starts the watch once the session knows its semaphore folder, when the
// watch is wanted (see NodeWatchWanted) and the platform can give one.
void StartNodeWatch();
// Whether the door watches the semaphore folder: not when the sysop switched
// it off (ZYP_WATCH=off), nor on a folder other machines share (network or
// FUSE file systems, ZYP_SHARED=1). Every reason not to watch belongs here.
bool NodeWatchWanted();
// True while the watch reports every change in the folder.
bool NodeWatchLive();
// Sorts what the watch reported into the news below; with `collect` also what
// the kernel queued since the last wait. Cheap without `collect`.
void TakeNodeWatchNews(bool collect);

// Moves on with every change the watch reports in the semaphore folder (any
// file), and when it loses track: a count unchanged since a look at the folder
// means, while the watch is live, that nothing in it changed since.
uint64_t SemaphoreFolderChanges();

// This node's message file, or its private copy, changed (or the watch lost
// track): the message check should look now. The news stays until cleared.
bool MessageNews();
void ClearMessageNews();
// True (once) when the watch saw a writer close this file (last name
// component, any letter case) since the last ask.
[[nodiscard]] bool TakeClosedAfterWriting(std::string_view name);
// An exit semaphore of this node appeared (or the watch lost track); once.
[[nodiscard]] bool TakeExitNews();
// A wait for a file in the semaphore folder to go: from WatchForGone on,
// TakeGoneNews is true (once) when the watch saw it go or lost track.
void WatchForGone(std::string_view name);
[[nodiscard]] bool TakeGoneNews();
void StopWatchingForGone();

// Module state back to its start (the watch itself is the platform's).
void ResetNodeWatch();

}  // namespace zyp

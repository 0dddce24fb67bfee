// Kicking a user: a co-sysop picks a busy node, its exit semaphore RAXITn.0 is
// created, and the kicker waits until the target has acted on it and the file is gone.
#pragma once

#include <string>

namespace zyp {

// Prompt of the node choice; 1Eh and 1Fh are the up and down triangles.
inline constexpr const char* kKickPrompt = "[\x1E] [\x1F] - CHOOSE NODE TO KiCK";

// Runs the menu's " KICK USER " action; returns to the menu (or never, when
// this node kicks itself and ends on its own semaphore).
void KickUser();

// Creates (or empties) a node's kick semaphore. Ends the program with a
// run-time error when it cannot be created.
void CreateKickSemaphore(int node);

}  // namespace zyp

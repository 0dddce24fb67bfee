// The sysop's side of a headless door's attach point: `zyp --attach N` shows
// node N's local screen on this terminal, drawn as the door's own console
// would draw it, and types on the node's local keyboard through the same key
// decoder, until Ctrl-] detaches or the door ends; `zyp --nodes` lists the
// nodes that can be attached.
#pragma once

#include <cstdint>

namespace zyp::platform {

// The detaching key, Ctrl-] (never sent to the door).
inline constexpr uint8_t kDetachKeyChar = 0x1D;

// Exit status: 0 after a detach or the door's end, 1 when the node could not
// be attached or its door broke off.
int RunAttachClient(int node);
// Exit status 0, also when no node can be attached; 1 when the run folder
// cannot be read.
int RunNodeListing();

}  // namespace zyp::platform

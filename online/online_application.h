// The online-nodes application as the door kit runs it: its modules' start
// state and its run (ZYP!.CTL, then the main menu until the caller leaves).
#pragma once

#include "door/session/program.h"

namespace zyp {

// The application the program entry hands to the kit.
const Application& OnlineNodesApplication();
// Puts every module of the application back to its start state.
void ResetOnlineModules();

}  // namespace zyp

// The program: the whole run of the door from its entry to its end.
#pragma once

namespace zyp {

// Installs the real platform and runs the door; does not return.
int RunProgram(int argc, char** argv);
// Runs the door on the installed platform: start-up, the application, the end.
[[noreturn]] void RunDoor();

}  // namespace zyp

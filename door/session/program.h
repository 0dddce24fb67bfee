// The program: the whole run of the door from its entry to its end, with the
// application it runs handed in from outside, and the start state of the kit.
#pragma once

namespace zyp {

// What the door kit runs between its start-up and its end.
struct Application {
  // Puts the application's modules back to their start state.
  void (*resetModules)() = nullptr;
  // Reads the application's configuration and runs it until the caller leaves.
  void (*run)() = nullptr;
};

// Installs the real platform and runs the door; does not return.
int RunProgram(int argc, char** argv, const Application& application);
// Runs the door on the installed platform: start-up, the application, the end.
[[noreturn]] void RunDoor(const Application& application);

// Puts every module of the door kit back to its start state.
void ResetDoorKitModules();

}  // namespace zyp

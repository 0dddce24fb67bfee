// What must be put back on every way out of the program (normal end, fatal
// signals): saved terminal modes and descriptor flags that the door changed,
// bytes that take a terminal out of the door's display modes, and a program the
// door is running, which must not outlive it holding the caller's line.
#pragma once

#include <string_view>

struct termios;

namespace zyp::platform {

// Remembers how to restore a descriptor: its saved modes (or null), its saved
// file status flags (or -1) and bytes to write first. Returns a slot, or -1 when full.
int GuardDescriptor(int fd, const termios* savedModes, int savedFlags, std::string_view leaveBytes);
// Restores one slot now and forgets it; -1 is ignored.
void RestoreGuarded(int slot);
// Remembers the process group of the program the door is running (0: none).
void GuardChildGroup(int processGroup);
// Sends a signal to the guarded program's group (none: nothing); signal-safe.
void SignalChildGroup(int sig);
// Restores every slot and kills the running program's group; safe in a signal handler.
void RestoreAllGuarded();
// Restores at exit and on the signals that end the process, which then go on
// to end it as they would have.
void InstallExitGuards();
// Forgets every slot without restoring (tests).
void ResetTerminalGuard();

// Files to remove on the ways out that cannot run the exit procedures (a
// signal that ends the process at once, a fault while ending): host paths of
// this node's files, kept in fixed storage. False when full or too long.
bool GuardFileRemoval(std::string_view hostPath);
// Removes the guarded files (the names, never what a link points to); safe in a signal handler.
void RemoveGuardedFiles();
// Forgets the guarded files (the exit procedures removed them, or tests).
void ForgetFileRemovals();
// The way out when the normal one cannot be taken: terminals restored, the
// guarded files removed, the process ended with the code at once. Signal-safe.
[[noreturn]] void LeaveAtOnce(int code);

}  // namespace zyp::platform

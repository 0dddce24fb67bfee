// What must be put back on every way out of the program (normal end, fatal
// signals): saved terminal modes and descriptor flags that the door changed,
// bytes that take a terminal out of the door's display modes, a program the
// door is running, which must not outlive it holding the caller's line, and
// files that must not outlive the process.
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
// Restores every slot, kills the running program's group and removes the
// guarded files of this process; safe in a signal handler.
void RestoreAllGuarded();
// Restores at exit and on the signals that end the process, which then go on
// to end it as they would have.
void InstallExitGuards();
// Forgets every slot without restoring (tests).
void ResetTerminalGuard();

// Files that must not outlive the process (this node's files, the attach
// point's socket and lock), removed on every way out that gets that far: the
// end of the program, a signal that ends it at once, a fault while ending.
// Host paths in fixed storage, removed by name (never what a link points to)
// and only by the process that guarded them: a child that exits after a fork
// removes nothing. Returns a slot, or -1 when full or the path is too long.
int GuardFileRemoval(std::string_view hostPath);
// Forgets one file's slot without removing the file (its owner removed it, or
// keeps it); -1 is ignored.
void ForgetFileRemoval(int slot);
// Forgets every guarded file (tests).
void ForgetFileRemovals();
// The way out when the normal one cannot be taken: terminals restored, the
// guarded files removed, the process ended with the code at once. Signal-safe.
[[noreturn]] void LeaveAtOnce(int code);

}  // namespace zyp::platform

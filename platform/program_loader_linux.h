// The program loader on Linux: fork and exec with the child's standard
// descriptors in place and every other descriptor of the door closed (the
// caller's inherited socket excepted), the child in a process group of its own
// and in front on its terminal, and a wait that lets nothing of it linger.
#pragma once

#include <string>

#include "platform/program_loader.h"
#include "platform/serial_linux.h"

namespace zyp::platform {

class LinuxProgramLoader : public ProgramLoader {
 public:
  // The line gives the caller's descriptors; consoleFd is the sysop's terminal, or -1.
  LinuxProgramLoader(LinuxSerialPort* line, int consoleFd) : line_(line), consoleFd_(consoleFd) {}
  // The sysop's terminal, once the local screen is chosen.
  void SetConsole(int consoleFd) { consoleFd_ = consoleFd; }
  ChildOutcome Run(const ChildProgram& program) override;
  ProgramFileKind Examine(const std::string& hostPath) override;

 private:
  LinuxSerialPort* line_;
  int consoleFd_;
};

// What a host path names: a missing name, a directory, a file, or a file the
// door may execute.
ProgramFileKind ExamineProgramFile(const std::string& hostPath);
// The DOS error code for an errno of a failed start or open.
int DosErrorOfErrno(int error);

}  // namespace zyp::platform

// The process on Linux: environment, parameters, the program's path as started,
// ending with an errorlevel, and the hooks that turn faults into run-time errors
// (division fault 200, memory fault 216, out of memory 203), a hang-up
// signal into a lost carrier, and SIGTERM and SIGINT into a stop request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace zyp::platform {

class LinuxProcess : public Process {
 public:
  // Keeps the parameters and the working directory the program started in.
  LinuxProcess(int argc, char** argv);
  std::string GetEnv(std::string_view name) override;
  std::vector<std::string> Environment() override;
  std::vector<std::string> Args() override { return args_; }
  std::string ProgramPath() override { return programPath_; }
  // Flushes the C streams and exits; exit handlers put the terminals back.
  [[noreturn]] void Exit(int errorlevel) override;

 private:
  std::vector<std::string> args_;
  std::string programPath_;
};

// The full path of the program as started: argv[0] made absolute against the
// start directory when it names a path, else the executable the kernel ran.
std::string ProgramPathFrom(std::string_view argv0, std::string_view startDir, std::string_view executable);

// Installs the fault, out-of-memory, SIGHUP and stop hooks; the platform must be installed.
void InstallFaultHandlers();
// A descriptor that becomes readable when a stop signal arrives, for the idle
// wait to poll (and drain), or -1.
int StopWakeHandle();

}  // namespace zyp::platform

// The process: environment, command line, the program's own path, and ending
// with an errorlevel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zyp::platform {

class Process {
 public:
  virtual ~Process() = default;
  virtual std::string GetEnv(std::string_view name) = 0;
  // Every variable of the environment as NAME=value, in its order.
  virtual std::vector<std::string> Environment() = 0;
  // Command-line parameters, without the program name.
  virtual std::vector<std::string> Args() = 0;
  // Full path of the program file as started.
  virtual std::string ProgramPath() = 0;
  // Ends the process with the errorlevel (the exit procedures have run).
  [[noreturn]] virtual void Exit(int errorlevel) = 0;
};

}  // namespace zyp::platform

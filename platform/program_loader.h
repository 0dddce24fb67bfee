// The program loader: starts another program as a child of the door, with only
// the descriptors it is meant to have, and waits for it to end. The terminal
// its standard input and output go to is handed over by the platform around the
// run (RunChildProgram); the loader itself starts and waits, passing the
// bytes of a sysop's terminal through a terminal of the program's own when it must.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zyp::platform {

// Where the child's standard input, output and error go unless redirected.
enum class ChildTerminal : uint8_t {
  kCallersLine,   // the caller's line (on a stdio line the door's own 0 and 1); error stays the door's
  kSysopConsole,  // the sysop's terminal for all three (nothing without one)
};

struct ChildRedirection {
  enum class Mode : uint8_t { kNone, kRead, kCreate, kAppend };
  Mode mode = Mode::kNone;
  std::string hostPath;
};

struct ChildProgram {
  std::string path;                     // host path of the file to run
  std::vector<std::string> arguments;   // after the program's own name
  std::string directory;                // host path of the directory it starts in
  ChildTerminal terminal = ChildTerminal::kCallersLine;
  std::array<ChildRedirection, 3> redirections;  // standard input, output, error
};

struct ChildOutcome {
  enum class Kind : uint8_t {
    kExited,            // ended with an exit code
    kInterrupted,       // ended by an interrupt (the keyboard's break)
    kKilled,            // ended by any other signal
    kRefused,           // the system would not start it
    kRedirectFailed,    // a redirection file could not be opened or created
  };
  Kind kind = Kind::kExited;
  int exitCode = 0;   // kExited
  int signal = 0;     // kInterrupted, kKilled
  int dosError = 0;   // kRefused, kRedirectFailed: 5 access denied, 8 memory, 11 bad format ...
};

// What a program file is, for finding a program.
enum class ProgramFileKind : uint8_t { kMissing, kDirectory, kFile, kExecutable };

class ProgramLoader {
 public:
  virtual ~ProgramLoader() = default;
  // Starts the program and waits until it has ended.
  virtual ChildOutcome Run(const ChildProgram& program) = 0;
  // What the host path names.
  virtual ProgramFileKind Examine(const std::string& hostPath) = 0;
};

}  // namespace zyp::platform

// The end-to-end harness: runs the real door program as a child process in its
// own process group, with the caller's line on a socket pair or a
// pseudo-terminal and the sysop's console on a second pseudo-terminal, each read
// into a terminal emulator; standard error is captured. Waits are bounded and
// wake on output, never on a fixed sleep.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/vterm_screen.h"

struct termios;

namespace zyp::test {

// Cursor keys as a caller's ANSI terminal sends them.
inline const std::string kRight = "\x1b[C";
inline const std::string kLeft = "\x1b[D";
inline const std::string kDown = "\x1b[B";

enum class CallerLine : uint8_t {
  kNone,    // no caller's line: standard input is /dev/null, ZYP_LINE is not set
  kSocket,  // a connected socket as descriptor `lineFd` (3), ZYP_LINE=socket:3
  kPty,     // a pseudo-terminal as standard input and output (and controlling terminal), ZYP_LINE=stdio
};

enum class LocalConsoleMode : uint8_t {
  kPty,    // a pseudo-terminal, ZYP_CONSOLE=<its device>, TERM=xterm-256color
  kNone,   // ZYP_CONSOLE=none: headless
  kUnset,  // ZYP_CONSOLE not set: the door's own choice
};

struct DoorProcessOptions {
  std::string program;
  std::vector<std::string> args;  // after the program name
  std::string workDir;            // empty = the test's current directory
  // Added to a clean environment (PATH, TERM, sanitizer settings) after the
  // line and console settings, so a test can override those too.
  std::vector<std::pair<std::string, std::string>> env;
  CallerLine line = CallerLine::kSocket;
  // The descriptor the caller's socket gets; 0 puts it on standard input and
  // output, as a TCP listener (inetd, socat) hands it over.
  int lineFd = 3;
  // ZYP_LINE names the line (kSocket, kPty); false leaves the door to find it.
  bool lineInEnvironment = true;
  // How the caller's terminal reads what it is sent: a BBS caller's code page
  // 437, or UTF-8 (a UTF-8 caller, or the sysop's own programs such as zyp --attach).
  VtermMode callerMode = VtermMode::kCallerCp437;
  LocalConsoleMode console = LocalConsoleMode::kPty;
  // A terminal device the program gets as its controlling terminal (when the
  // caller's line is not a pseudo-terminal); empty: none.
  std::string controllingTerminal;
  int callerColumns = 80, callerRows = 25;
  // Runs the program as this user and group (root only); -1 for the test's own.
  int runAsUid = -1, runAsGid = -1;
  int consoleColumns = 80, consoleRows = 25;
  // Terminal answers (cursor position reports) go back to the door, as a real terminal's would.
  bool answerQueries = true;
};

class DoorProcess {
 public:
  explicit DoorProcess(DoorProcessOptions options);
  // Kills whatever is left of the process group and reaps the child.
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Starts the program; false with a message when it could not be started.
  [[nodiscard]] bool Start(std::string* error);

  // Bytes from the caller's terminal (keys typed by the caller).
  void SendCaller(std::string_view bytes);
  // Keys at the sysop's local keyboard (bytes from the console terminal).
  void SendConsole(std::string_view bytes);
  // The caller hangs up: the line is closed from the caller's side.
  void HangUpCaller();
  // The sysop's terminal goes away: the console's pseudo-terminal is closed.
  void HangUpConsole();
  // The caller's pseudo-terminal changes size, as a resized terminal window
  // does (the program gets SIGWINCH).
  void ResizeCaller(int columns, int rows);
  // Reads the caller's pseudo-terminal modes (false without one).
  bool CallerTerminalModes(termios* modes) const;

  // Reads both ends until the predicate holds or the time is up; true when it held.
  // The caller's line and the console are separate streams: what one shows says
  // nothing about how far the other has got, so wait on each end for its own text.
  bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);
  // Waits for the program's end and returns its exit code (128 + signal for a
  // signal). On time-out the process group is killed, the test fails, and -1 comes back.
  int WaitExit(std::chrono::milliseconds timeout);
  bool Exited() const { return exited_; }

  const VtermScreen& CallerScreen() const { return *callerScreen_; }
  const VtermScreen& ConsoleScreen() const { return *consoleScreen_; }
  const std::string& Stderr() const { return stderr_; }
  const std::string& Stdout() const { return stdout_; }
  // Everything the caller's line received, as sent.
  const std::string& CallerBytes() const { return callerBytes_; }
  const std::string& ConsoleBytes() const { return consoleBytes_; }
  // True when the caller's (or the console's) pseudo-terminal is in the
  // line-editing mode a terminal starts in (ICANON and ECHO); false when it is
  // raw, or there is no such terminal.
  bool CallerTerminalCooked() const;
  bool ConsoleTerminalCooked() const;
  // Device path of the console's pseudo-terminal (empty without one).
  const std::string& ConsoleDevice() const { return consoleDevice_; }
  int Pid() const { return pid_; }

 private:
  // One round of reading whatever arrived, waiting at most waitMs for it.
  void Pump(int waitMs);
  // Reads what is left after the program ended, until the streams fall quiet.
  void Drain();
  void CheckExit();
  void KillGroup();

  DoorProcessOptions options_;
  std::unique_ptr<VtermScreen> callerScreen_;
  std::unique_ptr<VtermScreen> consoleScreen_;
  int pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
  int callerFd_ = -1;         // our end of the caller's line (socket or pty master)
  int callerSlaveFd_ = -1;    // kept open so the master reads everything the child wrote
  int consoleFd_ = -1;        // console pty master
  int consoleSlaveFd_ = -1;
  int stderrFd_ = -1;
  int stdoutFd_ = -1;
  std::string consoleDevice_;
  std::string stderr_;
  std::string stdout_;
  std::string callerBytes_;
  std::string consoleBytes_;
};

}  // namespace zyp::test

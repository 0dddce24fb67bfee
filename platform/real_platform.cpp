// Building and installing the real Linux services.
#include "platform/real_platform.h"

#include <signal.h>
#include <unistd.h>

#include <memory>

#include "platform/attach_point.h"
#include "platform/clock_linux.h"
#include "platform/console_terminal.h"
#include "platform/diagnostics_linux.h"
#include "platform/files_linux.h"
#include "platform/folder_watch_linux.h"
#include "platform/idle_linux.h"
#include "platform/keyboard_terminal.h"
#include "platform/platform.h"
#include "platform/posix_io.h"
#include "platform/process_linux.h"
#include "platform/program_loader_linux.h"
#include "platform/speaker_terminal.h"
#include "platform/terminal_guard.h"
#include "platform/terminal_lock.h"

namespace zyp::platform {
namespace {

constexpr int kBellHertz = 800;

class LinuxConsoleChooser : public ConsoleChooser {
 public:
  void Choose(SessionKind kind) override;
};

// The services live as long as the process; they are never destroyed, so
// nothing that runs at exit finds one gone.
struct State {
  std::unique_ptr<LinuxProcess> process;
  LinuxClock clock;
  std::unique_ptr<LinuxSerialPort> line;
  std::unique_ptr<LocalConsole> console;
  std::unique_ptr<AttachPoint> attach;
  // The screen and keyboard in use: the attach point's, or a console terminal's.
  std::unique_ptr<AttachPresenter> attachPresenter;
  std::unique_ptr<AttachKeyboard> attachKeyboard;
  std::unique_ptr<TerminalPresenter> terminalPresenter;
  std::unique_ptr<TerminalKeyboard> terminalKeyboard;
  int consoleFd = -1;  // the console terminal's descriptor, -1 while there is none
  std::unique_ptr<TerminalSpeaker> speaker;
  std::unique_ptr<LinuxIdle> idle;
  LinuxFolderWatch watch;  // takes an inotify instance only when the door starts it
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<Diagnostics> diagnostics;
  std::unique_ptr<LinuxProgramLoader> loader;
  LinuxConsoleChooser chooser;
  std::vector<LineSetting> lineSettings;
  bool consoleSettled = false;  // the local screen of this run is chosen
  bool localSession = false;    // the session has no caller: no descriptor is the caller's
};
State* state = nullptr;

// A BEL written to the console sounds as the speaker does.
void RingConsoleBell() {
  if (Installed().speaker != nullptr) Beep(kBellHertz, 0);
}

// Shows the local screen on a terminal and reads the sysop's keys there, unless
// another door holds that terminal: this one then runs headless and says so.
void UseConsoleTerminal(int fd) {
  State& s = *state;
  // A door started as a background job of its controlling terminal would be
  // stopped (SIGTTOU) by the first change of the terminal's modes, and a stop
  // signal could not end it: the terminal is the foreground job's.
  const pid_t front = tcgetpgrp(fd);
  if (front > 0 && front != getpgrp()) {
    const std::string device = TerminalDevicePath(fd);
    close(fd);
    DiagnosticLine("The console terminal " + device + " belongs to the job in front of it: this door, started in the " +
                   "background, runs without it");
    return;
  }
  std::string device;
  if (LockTerminal(fd, &device) == TerminalLock::kInUse) {
    close(fd);
    DiagnosticLine("The console terminal " + device + " is in use by another door: this door runs without it");
    return;
  }
  auto keyboard = std::make_unique<TerminalKeyboard>(fd, s.clock);
  if (!keyboard->Start()) {
    close(fd);
    return;
  }
  auto presenter = std::make_unique<TerminalPresenter>(fd);
  presenter->Start();
  s.terminalPresenter = std::move(presenter);
  s.terminalKeyboard = std::move(keyboard);
  s.consoleFd = fd;
  s.speaker->SetPresenter(s.terminalPresenter.get());
  s.idle->SetKeyboard(s.terminalKeyboard.get());
  s.loader->SetConsole(fd);
  UseConsole(s.terminalPresenter.get(), s.terminalKeyboard.get());
}

// The caller's line is about to take the terminal behind lineFd. A local screen
// there would show the caller the sysop's screen and read the caller's keys as
// sysop keys: it is given up first (its modes put back), and the door runs
// headless with its attach point.
void GiveUpConsoleOn(int lineFd) {
  State& s = *state;
  if (s.consoleFd < 0 || !SameIdentity(IdentifyDescriptor(s.consoleFd), IdentifyDescriptor(lineFd))) return;
  const std::string device = TerminalDevicePath(s.consoleFd);
  UseConsole(s.attachPresenter.get(), s.attachKeyboard.get());
  s.speaker->SetPresenter(s.attachPresenter.get());
  s.idle->SetKeyboard(s.attachKeyboard.get());
  s.loader->SetConsole(-1);
  s.terminalPresenter.reset();  // leaves the screen it drew and restores the modes
  s.terminalKeyboard.reset();
  close(s.consoleFd);
  s.consoleFd = -1;
  DiagnosticLine("The console terminal " + device + " is the caller's line: this door runs without a local screen");
}

void LinuxConsoleChooser::Choose(SessionKind kind) {
  State& s = *state;
  s.localSession = kind == SessionKind::kLocal;
  if (s.consoleSettled) return;
  s.consoleSettled = true;
  // A caller's session is drawn nowhere: the sysop attaches to it (zyp --attach N).
  if (kind == SessionKind::kRemote) return;
  int fd = OpenTerminalDevice("/dev/tty");
  if (fd >= 0) UseConsoleTerminal(fd);
}

// The folder of the program's own file.
std::string ProgramFolder(const std::string& programPath) {
  size_t cut = programPath.find_last_of('/');
  return cut == std::string::npos ? std::string() : programPath.substr(0, cut + 1);
}

// The door's own log file: in ZYP_HOME, else beside the program.
std::string FallbackLogPath(FileSystem& files, const EnvLookup& getEnv, const std::string& programPath) {
  std::string home = getEnv("ZYP_HOME");
  home.erase(0, home.find_first_not_of(' '));
  home.erase(home.find_last_not_of(' ') + 1);
  if (home.empty()) return DefaultLogPath(ProgramFolder(programPath));
  if (home.back() != '/' && home.back() != '\\') home += '/';
  std::string path;
  int error = 0;
  return files.Resolve(DefaultLogPath(home), true, &path, &error) ? path : std::string();
}

}  // namespace

int ConsoleRowsFromEnv(std::string_view value) {
  if (value == "43") return 43;
  if (value == "50") return 50;
  return 25;
}

std::vector<LineSetting> CandidateLineSettings(const EnvLookup& getEnv) {
  std::vector<LineSetting> settings;
  for (int port = 0; port < 8; ++port) {
    LineSetting choice;
    if (ParseLineSetting(LineSettingText(port, getEnv), &choice)) settings.push_back(choice);
  }
  return settings;
}

bool IsCallersLine(const DescriptorIdentity& id, const std::vector<LineSetting>& settings, const LinuxSerialPort* line) {
  if (!id.valid) return false;
  if (line != nullptr && line->IsOpen()) {
    for (int fd : {line->InputFd(), line->OutputFd()}) {
      if (fd >= 0 && SameIdentity(id, IdentifyDescriptor(fd))) return true;
    }
    return false;
  }
  for (const LineSetting& choice : settings) {
    switch (choice.kind) {
      case LineSetting::Kind::kStdio:
        if (SameIdentity(id, IdentifyDescriptor(0)) || SameIdentity(id, IdentifyDescriptor(1))) return true;
        break;
      case LineSetting::Kind::kSocket:
      case LineSetting::Kind::kTelnet:
      case LineSetting::Kind::kSerial:
        if (SameIdentity(id, IdentifyDescriptor(choice.fd))) return true;
        break;
      case LineSetting::Kind::kDevice:
        if (SameIdentity(id, IdentifyTerminalPath(choice.device.c_str()))) return true;
        break;
    }
  }
  return false;
}

void InstallRealPlatform(int argc, char** argv) {
  // Before any file is opened: what the process was started with.
  NoteInheritedDescriptors();
  // A caller who hangs up must show as a lost carrier, not end the process.
  signal(SIGPIPE, SIG_IGN);
  InstallExitGuards();

  if (state == nullptr) state = new State;
  State& s = *state;
  s.consoleSettled = false;
  s.localSession = false;
  s.consoleFd = -1;
  s.process = std::make_unique<LinuxProcess>(argc, argv);
  LinuxProcess* process = s.process.get();
  EnvLookup getEnv = [process](std::string_view name) { return process->GetEnv(name); };

  s.line = std::make_unique<LinuxSerialPort>(getEnv, s.clock);
  s.line->SetTerminalClaim(GiveUpConsoleOn);
  s.lineSettings = CandidateLineSettings(getEnv);
  auto isCallersLine = [&s](int fd) {
    return !s.localSession && IsCallersLine(IdentifyDescriptor(fd), s.lineSettings, s.line.get());
  };

  s.console = std::make_unique<LocalConsole>(ConsoleRowsFromEnv(getEnv("ZYP_ROWS")));
  // No screen until one is chosen: the sysop's console can attach (zyp --attach N).
  s.attach = std::make_unique<AttachPoint>(AttachFolder(getEnv("ZYP_RUN")), s.clock);
  s.attachPresenter = std::make_unique<AttachPresenter>(*s.attach);
  s.attachKeyboard = std::make_unique<AttachKeyboard>(*s.attach);
  s.terminalPresenter.reset();
  s.terminalKeyboard.reset();
  s.speaker = std::make_unique<TerminalSpeaker>(s.attachPresenter.get());
  s.idle = std::make_unique<LinuxIdle>(s.attachKeyboard.get(), s.line.get(), s.clock, StopWakeHandle(),
                                       s.attach.get(), &s.watch);
  s.files = MakeLinuxFileSystem(getEnv, "", [&s] {
    // The pass's reading once the services are installed; the clock itself before.
    return Installed().clock != nullptr ? SteadyMs() : s.clock.SteadyMilliseconds();
  });
  s.diagnostics = MakeLinuxDiagnostics(getEnv, FallbackLogPath(*s.files, getEnv, process->ProgramPath()),
                                       [isCallersLine] { return isCallersLine(2); });
  s.loader = std::make_unique<LinuxProgramLoader>(s.line.get(), -1);  // a console attached later tells it

  Services services;
  services.console = s.console.get();
  services.presenter = s.attachPresenter.get();
  services.keyboard = s.attachKeyboard.get();
  services.line = s.line.get();
  services.clock = &s.clock;
  services.idle = s.idle.get();
  services.files = s.files.get();
  services.speaker = s.speaker.get();
  services.process = s.process.get();
  services.diagnostics = s.diagnostics.get();
  services.loader = s.loader.get();
  services.consoleChooser = &s.chooser;
  services.attach = s.attach.get();
  services.watch = &s.watch;
  Install(services);
  s.console->SetBellHandler(RingConsoleBell);

  // A terminal ZYP_CONSOLE names is the local screen from the start, so even the
  // first start-up message shows there.
  const std::string choice = getEnv("ZYP_CONSOLE");
  if (!choice.empty()) {
    s.consoleSettled = true;
    if (choice != "none") {
      int fd = OpenTerminalDevice(choice == "tty" ? "/dev/tty" : choice.c_str());
      if (fd >= 0) UseConsoleTerminal(fd);
      else DiagnosticLine("ZYP_CONSOLE=" + choice + " is not a terminal: this door runs without a local screen");
    }
  }
  InstallFaultHandlers();
}

}  // namespace zyp::platform

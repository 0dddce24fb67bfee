// Building and installing the real Linux services.
#include "platform/real_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "platform/clock_linux.h"
#include "platform/console_terminal.h"
#include "platform/diagnostics_linux.h"
#include "platform/files_linux.h"
#include "platform/idle_linux.h"
#include "platform/keyboard_terminal.h"
#include "platform/platform.h"
#include "platform/process_linux.h"
#include "platform/program_loader_linux.h"
#include "platform/speaker_terminal.h"
#include "platform/terminal_guard.h"

namespace zyp::platform {
namespace {

constexpr int kBellHertz = 800;

// The services live as long as the process; they are never destroyed, so
// nothing that runs at exit finds one gone.
struct State {
  std::unique_ptr<LinuxProcess> process;
  LinuxClock clock;
  std::unique_ptr<LinuxSerialPort> line;
  std::unique_ptr<LocalConsole> console;
  std::unique_ptr<ConsolePresenter> presenter;
  std::unique_ptr<LocalKeyboard> keyboard;
  std::unique_ptr<TerminalSpeaker> speaker;
  std::unique_ptr<LinuxIdle> idle;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<Diagnostics> diagnostics;
  std::unique_ptr<LinuxProgramLoader> loader;
  std::vector<LineSpec> lineSpecs;
};
State* state = nullptr;

// A BEL written to the console sounds as the speaker does.
void RingConsoleBell() {
  Speaker* speaker = Installed().speaker;
  if (speaker == nullptr) return;
  speaker->Tone(kBellHertz);
  speaker->Silence();
}

// Opens a terminal for the console; -1 when it is not one.
int OpenTerminal(const char* path) {
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && !isatty(fd)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

}  // namespace

int ConsoleRowsFromEnv(std::string_view value) {
  if (value == "43") return 43;
  if (value == "50") return 50;
  return 25;
}

std::vector<LineSpec> CandidateLineSpecs(const EnvLookup& getEnv) {
  std::vector<LineSpec> specs;
  for (int port = 0; port < 8; ++port) {
    LineSpec choice;
    if (ParseLineSpec(LineSpecText(port, getEnv), &choice)) specs.push_back(choice);
  }
  return specs;
}

bool IsCallersLine(const DescriptorIdentity& id, const std::vector<LineSpec>& specs, const LinuxSerialPort* line) {
  if (!id.valid) return false;
  if (line != nullptr && line->IsOpen()) {
    for (int fd : {line->InputFd(), line->OutputFd()}) {
      if (fd >= 0 && SameIdentity(id, IdentifyDescriptor(fd))) return true;
    }
    return false;
  }
  for (const LineSpec& choice : specs) {
    switch (choice.kind) {
      case LineSpec::Kind::kStdio:
        if (SameIdentity(id, IdentifyDescriptor(0)) || SameIdentity(id, IdentifyDescriptor(1))) return true;
        break;
      case LineSpec::Kind::kSocket:
      case LineSpec::Kind::kTelnet:
        if (SameIdentity(id, IdentifyDescriptor(choice.fd))) return true;
        break;
      case LineSpec::Kind::kDevice:
        if (SameIdentity(id, IdentifyTerminalPath(choice.device.c_str()))) return true;
        break;
    }
  }
  return false;
}

int OpenConsoleTerminal(const EnvLookup& getEnv, const std::function<bool(int fd)>& isCallersLine) {
  std::string choice = getEnv("ZYP_CONSOLE");
  if (choice == "none") return -1;
  if (choice == "tty") return OpenTerminal("/dev/tty");
  if (!choice.empty()) return OpenTerminal(choice.c_str());
  int fd = OpenTerminal("/dev/tty");
  if (fd >= 0 && isCallersLine(fd)) {
    // The controlling terminal is where the caller is (a stdio line on a
    // terminal): the sysop's screen must not go there.
    close(fd);
    fd = -1;
  }
  return fd;
}

void InstallRealPlatform(int argc, char** argv) {
  // A caller who hangs up must show as a lost carrier, not end the process.
  signal(SIGPIPE, SIG_IGN);
  InstallExitGuards();

  if (state == nullptr) state = new State;
  State& s = *state;
  s.process = std::make_unique<LinuxProcess>(argc, argv);
  LinuxProcess* process = s.process.get();
  EnvLookup getEnv = [process](std::string_view name) { return process->GetEnv(name); };

  s.line = std::make_unique<LinuxSerialPort>(getEnv, s.clock);
  s.lineSpecs = CandidateLineSpecs(getEnv);
  auto isCallersLine = [&s](int fd) { return IsCallersLine(IdentifyDescriptor(fd), s.lineSpecs, s.line.get()); };

  s.console = std::make_unique<LocalConsole>(ConsoleRowsFromEnv(getEnv("ZYP_ROWS")));
  int consoleFd = OpenConsoleTerminal(getEnv, isCallersLine);
  auto keyboard = consoleFd >= 0 ? std::make_unique<TerminalKeyboard>(consoleFd, s.clock) : nullptr;
  if (keyboard != nullptr && keyboard->Start()) {
    auto presenter = std::make_unique<TerminalPresenter>(consoleFd);
    presenter->Start();
    s.presenter = std::move(presenter);
    s.keyboard = std::move(keyboard);
  } else {
    keyboard.reset();
    if (consoleFd >= 0) close(consoleFd);
    consoleFd = -1;
    s.presenter = std::make_unique<HeadlessPresenter>();
    s.keyboard = std::make_unique<NoKeyboard>();
  }
  s.speaker = std::make_unique<TerminalSpeaker>(s.presenter.get());
  s.idle = std::make_unique<LinuxIdle>(s.keyboard.get(), s.line.get(), s.clock, StopWakeHandle());
  s.files = MakeLinuxFileSystem(getEnv);
  s.diagnostics = MakeLinuxDiagnostics(getEnv, [isCallersLine] { return isCallersLine(2); });
  s.loader = std::make_unique<LinuxProgramLoader>(s.line.get(), consoleFd);

  Services services;
  services.console = s.console.get();
  services.presenter = s.presenter.get();
  services.keyboard = s.keyboard.get();
  services.line = s.line.get();
  services.clock = &s.clock;
  services.idle = s.idle.get();
  services.files = s.files.get();
  services.speaker = s.speaker.get();
  services.process = s.process.get();
  services.diagnostics = s.diagnostics.get();
  services.loader = s.loader.get();
  Install(services);
  s.console->SetBellHandler(RingConsoleBell);
  InstallFaultHandlers();
}

}  // namespace zyp::platform

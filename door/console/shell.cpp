// The sysop shell, external programs and the sysop's programs on the launcher.
#include "door/console/shell.h"

#include "common/text.h"
#include "door/output/output.h"
#include "door/serial/fossil.h"
#include "door/session/door_drop_files.h"
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/local_text.h"
#include "door/session/node_files.h"
#include "launcher/launcher.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr size_t kMacroTail = 32;
constexpr size_t kChatCommandMax = 80;
constexpr uint8_t kShellColor = 15;
constexpr uint8_t kPlainColor = 7;
constexpr const char* kShellNotice = "Sysop shelled to DOS, please wait...";
constexpr const char* kShellBanner = " \xFE Shelling to DOS...";

std::string Cut(std::string_view text, size_t most) { return std::string(text.substr(0, most)); }

// Replaces the first occurrence of a macro; what followed keeps `tail` characters.
bool ReplaceMacro(std::string& text, std::string_view macro, std::string_view value, size_t tail) {
  size_t at = text.find(macro);
  if (at == std::string::npos) return false;
  std::string after = text.substr(at + macro.size());
  text = text.substr(0, at) + std::string(value) + after.substr(0, tail);
  return true;
}

uint16_t Launch(std::string_view program, std::string_view parameters, platform::ChildTerminal terminal) {
  const DoorSession::LaunchOptions& o = Session().launchOptions;
  return LaunchProgram(program, parameters, o.first, o.second, o.third, terminal);
}

// Back into the directory the door was in before the program. The program
// cannot move the door, but it may have removed that directory: the door then
// goes to its own directory, where its files are, rather than stay nowhere.
void ReturnToDirectory(const std::string& dir) {
  int dosError = 0;
  if (platform::Files().ChangeDir(dir, &dosError)) return;
  const std::string& home = Session().homePath;
  if (!home.empty()) (void)platform::Files().ChangeDir(home, &dosError);
}

}  // namespace

void ExpandMacros(std::string& parameters) {
  const DoorSession& s = Session();
  ReplaceMacro(parameters, "*B", IntToText(s.baudRate), kMacroTail);
  ReplaceMacro(parameters, "*N", IntToText(s.nodeNumber), kMacroTail);
  ReplaceMacro(parameters, "*P", s.baudRate == 0 ? "0" : IntToText(s.comPort + 1), kMacroTail);
  ReplaceMacro(parameters, "*M", "", std::string::npos);
  parameters = Cut(parameters, kLaunchTextMax);
}

void SplitSysopCommand(std::string_view command, std::string* program, std::string* parameters) {
  std::string text = TrimSpaces(command);
  size_t blank = text.find(' ');
  size_t length = blank == std::string::npos ? text.size() : blank;
  *program = TrimSpaces(std::string_view(text).substr(0, length));
  *parameters = TrimSpaces(std::string_view(text).substr(length));
}

void SysopShell() {
  DoorSession& s = Session();
  platform::LocalConsole& console = platform::Console();
  SetColor(kShellColor);
  const platform::TextWindow window = console.Window();
  if (s.remoteLink) {
    GotoXY(1, s.screenLength);
    console.GotoXY(1, window.bottom - window.top + 1);
    SetColor(kShellColor);
    OutText(kShellNotice);
    ClearToEol();
    console.SetAttr(kPlainColor);
  }
  console.SetWindow(1, 1, kScreenColumns, console.Rows());
  console.ClearWindow();
  LocalWriteLine(kShellBanner);
  LocalWriteLine("");

  WriteDropFile();
  WriteDorinfo(false);
  WriteDoorSys();
  const std::string dir = platform::Files().CurrentDir();
  // The empty name is the command processor itself, with COMSPEC's options.
  (void)Launch("", "", platform::ChildTerminal::kSysopConsole);
  ReturnToDirectory(dir);
  console.SetWindow(window.left, window.top, window.right, window.bottom);
}

uint16_t RunExternal(std::string_view program, std::string_view parameters) {
  DoorSession& s = Session();
  std::string name = Cut(program, kLaunchTextMax);
  std::string params = Cut(parameters, kLaunchTextMax);
  if (UpperText(name.substr(0, 2)) == "*C") {
    // The command interpreter: what followed *C goes in front of the parameters.
    params = TrimSpaces(Cut(name.substr(2) + params, kLaunchTextMax));
    name.clear();
  }
  ExpandMacros(params);
  // *A: the caller's handle goes into DORINFO1.DEF, never onto the command line.
  const bool useHandle = ReplaceMacro(params, "*A", "", kMacroTail);

  WriteDorinfo(useHandle);
  WriteDropFile();
  DeleteUserDoes();
  const std::string dir = platform::Files().CurrentDir();
  // In the sysop's local session the sysop is the caller, at the local terminal.
  const uint16_t result = Launch(name, params, s.remoteLink ? platform::ChildTerminal::kCallersLine
                                                            : platform::ChildTerminal::kSysopConsole);
  ReturnToDirectory(dir);
  if (s.remoteLink) {
    (void)FossilInit();
    FossilSetLine(s.modemInfo.LockedRate(), 8, 'N', 1);
  }
  ReadDropFile();
  WriteUserOn("");
  WriteUserDoes("");
  return result;
}

uint16_t RunSysopProgram(std::string_view program, std::string_view parameters) {
  return Launch(Cut(program, kLaunchTextMax), Cut(parameters, kLaunchTextMax), platform::ChildTerminal::kSysopConsole);
}

bool RunExternalChat() {
  // A command of blanks would name no program and run the command processor.
  const std::string command = TrimSpaces(Session().config.ExternalChat());
  if (command.empty()) return false;
  std::string program, parameters;
  SplitSysopCommand(command, &program, &parameters);
  ForceColor(0);
  ClearScreen();
  (void)RunExternal(Cut(program, kChatCommandMax), Cut(parameters, kChatCommandMax));
  return true;
}

}  // namespace zyp

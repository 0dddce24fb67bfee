// The door kit's start-up and the opening of the session.
#include "door/session/startup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "door/input/node_watch.h"
#include "door/output/embedded_codes.h"
#include "door/serial/fossil.h"
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/events.h"
#include "door/session/exit_proc.h"
#include "door/session/file_access.h"
#include "door/session/hangup.h"
#include "door/session/local_text.h"
#include "door/session/node_exchange.h"
#include "door/session/node_files.h"
#include "door/session/session_sources.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// Directory part of a path, ending in its separator.
std::string DirectoryOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void ReadLanguageRecord() {
  DoorSession& s = Session();
  int record = s.user.Language() == 0 ? 0 : s.user.Language() - 1;
  (void)ReadRecord(s.raPath + kLanguageRa, s.languageInfo.data(), LanguageRecord::kSize,
                   static_cast<uint16_t>(record));
}

// DOOR.SYS: line 1 the port, line 4 the node (its text, for the choice of
// the node), line 5 the locked rate, lines 6 and 7 the local-screen and printer flags.
void ReadDoorSys(std::string* nodeText) {
  DoorSession& s = Session();
  std::vector<std::string> lines;
  int error = 0;
  if (!ReadTextLines(kDoorSys, &lines, &error)) ReportFileError(kDoorSys, error, 1);
  lines.resize(std::max<size_t>(lines.size(), 7));
  if (lines[0].size() >= 4) {
    int port = TextToWord(lines[0].substr(3, 1));
    if (port > 0) s.comPort = static_cast<uint8_t>(port - 1);
  }
  s.modemInfo.SetComPort(static_cast<uint8_t>(s.comPort + 1));
  *nodeText = lines[3];
  s.modemInfo.SetLockedRate(TextToLong(lines[4]));
  s.localScreenOn = lines[5] == "Y";
  s.printerOn = lines[6] == "Y";
}

// DOOR32.SYS in the current directory, when there is one; a file that is
// there but cannot be read stops the door, as DOOR.SYS does.
std::optional<Door32Sys> ReadDoor32Sys() {
  if (!FileExists(kDoor32Sys)) return std::nullopt;
  std::vector<std::string> lines;
  int error = 0;
  if (!ReadTextLines(kDoor32Sys, &lines, &error)) {
    ReportFileError(kDoor32Sys, error, 1);
    platform::EndProgram(1);
  }
  return Door32SysFromLines(lines);
}

// The character set of the caller's terminal.
void ChooseCallerCharset(const std::optional<Door32Sys>& door32) {
  const CharsetChoice choice = ChooseCharset(platform::ThisProcess().GetEnv("ZYP_CHARSET"), door32);
  if (!choice.unknown.empty()) {
    LocalWriteLine("! ZYP_CHARSET=" + choice.unknown + " IS NEITHER cp437 NOR utf8: CODE PAGE 437 IS SENT");
  }
  Session().callerCharset = choice.charset;
}

// Once the session's node is known: this node's files are guarded against an
// end that skips the exit procedure, and a door without a screen lets the
// sysop's console attach to the node.
void NodeKnown() {
  const DoorSession& s = Session();
  if (!s.localSession) {
    platform::RemoveOnAbruptEnd(NodeFilePath(NodeFile::kUserDoes, s.nodeNumber));
    platform::RemoveOnAbruptEnd(NodeFilePath(NodeFile::kReady, s.nodeNumber));
  }
  std::string caller = s.user.Name();
  if (!s.user.Handle().empty()) caller += " (" + s.user.Handle() + ")";
  platform::OfferConsoleAttach(s.nodeNumber, caller);
  StartNodeWatch();
}

}  // namespace

std::string AddBackslash(std::string_view path) {
  std::string trimmed = TrimSpaces(path);
  if (!trimmed.empty() && trimmed.back() != '\\' && trimmed.back() != '/') trimmed += '\\';
  return trimmed;
}

std::string FindOption(std::string_view letters) {
  std::vector<std::string> args = platform::ThisProcess().Args();
  std::string wanted = "-" + std::string(letters);
  for (const std::string& arg : args) {
    std::string upper = UpperText(arg);
    if (!upper.empty() && upper[0] == '/') upper[0] = '-';
    if (upper.find(wanted) == std::string::npos) continue;
    std::string value = arg.size() > wanted.size() ? arg.substr(wanted.size()) : std::string();
    size_t cut = value.find('/');
    if (cut == std::string::npos) cut = value.find('-');
    if (cut != std::string::npos) value.resize(cut);
    return value.empty() ? "+" : value;
  }
  return "-";
}

void AbortWithErrorlevel(int errorlevel, std::string_view message) {
  LocalColor(12);
  LocalWrite("\r\n");
  LocalWriteLine(message);
  LocalWriteLine("Errorlevel " + IntToText(errorlevel));
  platform::Beep(platform::kBeepHertz, platform::Ticks(4));
  platform::EndProgram(errorlevel);
}

void InitDoorKit() {
  platform::ExitProc previous = platform::CurrentExitProc();
  platform::SetExitProc(KitExitProc);
  platform::SetLineWatch(WatchCarrier);  // no pause outlives the caller
  platform::SetStopHandler(StopOnSignal);

  ResetSession();
  DoorSession& s = Session();
  s.previousExitProc = previous;
  s.user.SetLanguage(1);
  s.plainMode = true;
  s.screenLength = 24;
  s.clockRunning = true;
  platform::StartMinuteCount();
  s.lastMinute = platform::CountedMinuteOfDay();
  s.startRows = platform::Console().Rows();  // the text mode Alt-H and Alt-X restore
  ResetEmbeddedCodes();
  platform::Console().SetCursorShape(platform::CursorShape::kUnderline);

  // Only a missing or empty RA stops the door; one of blanks names the current directory.
  s.raPath = platform::ThisProcess().GetEnv("RA");
  if (s.raPath.empty()) AbortWithErrorlevel(1, "! Please set RA-Environment-Variable");
  s.raPath = AddBackslash(s.raPath);

  if (!ReadFirstRecord(s.raPath + kConfigRa, s.config.data(), ConfigRa::kSize)) platform::EndProgram(1);
  s.textPath = AddBackslash(s.config.TextPath());
  s.msgBasePath = AddBackslash(s.config.MsgBasePath());
  s.semaphorePath = s.config.SemaphorePath().empty() ? s.raPath : AddBackslash(s.config.SemaphorePath());

  if (!ReadFirstRecord(s.raPath + kSysInfoBbs, s.sysInfo.data(), SysInfo::kSize)) platform::EndProgram(1);

  // A PAGESTAT.RA that is there but cannot be read gives the zero its read leaves.
  if (FileExists(s.raPath + kPageStatRa)) {
    uint8_t mode = 0;
    (void)ReadFirstRecord(s.raPath + kPageStatRa, &mode, 1);
    s.pageStatus = std::string(1, static_cast<char>(mode));
  }

  ReadLanguageRecord();
  s.eventInfo.SetEventStatus(2);
  FindNextEvent();
}

void OpenSession(bool readDropFile) {
  DoorSession& s = Session();
  LocalColor(7);
  std::string home = platform::ThisProcess().GetEnv("ZYP_HOME");
  s.homePath = TrimSpaces(home).empty() ? DirectoryOf(platform::ThisProcess().ProgramPath()) : AddBackslash(home);

  if (readDropFile) ReadDropFile();

  if (s.user.Language() == 0) s.user.SetLanguage(1);
  ReadLanguageRecord();

  std::string doorSysNode;
  if (FileExists(kDoorSys)) {
    ReadDoorSys(&doorSysNode);
  } else if (FileExists(kModemRa)) {
    (void)ReadFirstRecord(kModemRa, s.modemInfo.data(), ModemInfo::kSize);
    if (s.modemInfo.ComPort() > 0) s.comPort = static_cast<uint8_t>(s.modemInfo.ComPort() - 1);
  } else {
    s.comPort = 0;
  }
  const std::optional<Door32Sys> door32 = ReadDoor32Sys();
  const StartOptions options = FindStartOptions(platform::ThisProcess().Args());

  // The node: refused when out of range; 0 while nothing names it (the
  // application decides once it knows how many lines the BBS has).
  const NodeChoice node = ChooseNode({{options.node.value_or(""), "-N"},
                                      {doorSysNode, "DOOR.SYS LINE 4"},
                                      {door32.has_value() ? door32->node : "", "DOOR32.SYS LINE 11"}});
  if (node.outcome == NodeChoice::Outcome::kOutOfRange) AbortWithErrorlevel(1, NodeOutOfRangeMessage(node));
  s.nodeNumber = node.node;

  const LineChoice line = ChooseLine(options, platform::Line().PortSetting(s.comPort), door32);
  if (line.local) s.baudRate = 0;
  s.lineSetting = line.setting;
  // A caller on a named line without the drop file would wait before a screen
  // only the sysop could see, and the door would outlive the call.
  if (readDropFile && s.localSession && line.named) {
    AbortWithErrorlevel(1, "! EXITINFO.BBS MISSING FOR THE CALLER ON " + line.setting + " (FROM " + line.source + ")");
  }
  ChooseCallerCharset(door32);

  platform::ChooseConsole(s.baudRate > 0 ? platform::SessionKind::kRemote : platform::SessionKind::kLocal);
  if (readDropFile && s.baudRate == 0 && platform::ConsoleHeadless()) {
    AbortWithErrorlevel(1, "! NO LOCAL SCREEN FOR A SESSION WITHOUT A CALLER: NOBODY WOULD SEE IT");
  }

  if (s.baudRate > 0) {
    if (!FossilInit()) {
      AbortWithErrorlevel(1, "! " + s.lineSetting + ": line cannot be opened (" + platform::Line().OpenFailure() + ")");
    }
    s.remoteLink = true;
    FossilSetLine(s.modemInfo.LockedRate(), 8, 'N', 1);
  }

  s.inactivityLeft = s.config.InactivityTimeout();
  s.sessionOpen = true;
  if (s.nodeNumber != 0) NodeKnown();  // else once ResolveUnnamedNode names it
}

void ResolveUnnamedNode(int lines) {
  DoorSession& s = Session();
  if (s.nodeNumber != 0) return;
  if (lines > 1) AbortWithErrorlevel(1, NoNodeMessage(lines));
  s.nodeNumber = 1;  // a BBS of one line has one node
  NodeKnown();
}

}  // namespace zyp

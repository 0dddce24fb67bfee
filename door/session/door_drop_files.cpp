// DORINFO1.DEF and DOOR.SYS for external programs.
#include "door/session/door_drop_files.h"

#include <initializer_list>

#include "common/text.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// The lines joined, each ended by CR LF.
std::string JoinLines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    // The last line gets its ending too, and an empty string still yields a blank line, which
    // keeps later lines at their positions.
    text += "\r\n";
  }
  return text;
}

std::string YesNo(bool yes) { return yes ? "Y" : "N"; }

// Creates the file with the content; a file that cannot be created is left alone.
void WriteDropText(const char* name, const std::string& content) {
  // Receives the error code, which is then dropped: callers are not told that a write failed.
  int error = 0;
  (void)WriteTextFile(name, content, &error);
}

}  // namespace

// Keeps the space: "New User" gives "New ". An empty name gives an empty string.
std::string FirstWord(std::string_view name) {
  size_t space = name.find(' ');
  return std::string(space == std::string_view::npos ? name : name.substr(0, space + 1));
}

// Starts at the same space that FirstWord ends with, so "New User" gives " User" and the space is
// in both parts. A single word gives an empty rest.
std::string RestOfName(std::string_view name) {
  size_t space = name.find(' ');
  return space == std::string_view::npos ? std::string() : std::string(name.substr(space));
}

// Builds the file from the session's images in memory, without reading any BBS file again. Readers
// find values by line position, so the order of the list is the format; with useHandle the surname
// line stays as an empty line for that reason.
void WriteDorinfo(bool useHandle) {
  const DoorSession& s = Session();
  if (s.localSession) return;
  const UserRecord& u = s.user;
  const std::string sysop = s.config.SysopName();
  // An error-free caller at 9600 gives "9600 BAUD-R,N,8,1". The parity, data and stop bits are
  // fixed text, not taken from the line.
  std::string rate = IntToText(s.baudRate) + " BAUD" + (s.errorFree ? "-R" : "") + ",N,8,1";
  // AVATAR is tested first, so it wins when both modes are on.
  std::string graphics = s.avatarMode ? "2" : s.ansiMode ? "1" : "0";
  // comPort counts from 0, so port 0 is written as COM1. A baudRate of 0 writes COM0 whatever the
  // port.
  WriteDropText(kDorinfoDef,
                JoinLines({
                    s.config.BbsName(),
                    FirstWord(sysop),
                    RestOfName(sysop),
                    s.baudRate > 0 ? "COM" + IntToText(s.comPort + 1) : "COM0",
                    rate,
                    "0",
                    useHandle ? u.Handle() : FirstWord(u.Name()),
                    useHandle ? std::string() : RestOfName(u.Name()),
                    u.Location(),
                    graphics,
                    IntToText(u.Security()),
                    IntToText(s.minutesLeft),
                }));
}

// Writes the longer drop file, also by line position: the constants and empty strings hold places,
// and adding or removing one would shift every value after it. The numbers beside some entries
// count the lines and help to check this.
void WriteDoorSys() {
  const DoorSession& s = Session();
  if (s.localSession) return;
  const UserRecord& u = s.user;
  // Supplies just the user record number, download limit and login time. The caller's own fields
  // come from s.user, a separate copy from the user image inside exitInfo, so changes to one do
  // not show in the other.
  const ExitInfo& e = s.exitInfo;
  // A protocol key of 0 (none chosen) leaves the line empty rather than holding a NUL.
  std::string protocol = u.DefaultProtocol() == 0 ? std::string() : std::string(1, static_cast<char>(u.DefaultProtocol()));
  // The time left is written twice, in seconds and then in minutes: 45 minutes gives 2700 and 45.
  // The product is computed as an int, so it is not cut to the 16 bits of minutesLeft. The
  // graphics line depends on plainMode alone, not on which terminal mode is active.
  WriteDropText(kDoorSys,
                JoinLines({
                    s.baudRate > 0 ? "COM" + IntToText(s.comPort + 1) + ":" : "COM0:",  // 1
                    IntToText(s.baudRate),
                    "8",
                    IntToText(s.nodeNumber),
                    LongToText(s.modemInfo.LockedRate()),  // 5
                    "Y",
                    YesNo(s.printerOn),
                    YesNo(platform::Keyboard().ScrollLock()),
                    "N",
                    u.Name(),  // 10
                    u.Location(),
                    u.VoicePhone(),
                    u.DataPhone(),
                    "",
                    IntToText(u.Security()),  // 15
                    LongToText(u.Calls()),
                    u.LastDate(),
                    LongToText(s.minutesLeft * 60),
                    IntToText(s.minutesLeft),
                    s.plainMode ? "NG" : "GR",  // 20
                    IntToText(u.ScreenLength()),
                    "N",
                    "",
                    "",
                    u.SubDate(),  // 25
                    IntToText(e.UserRecordNumber()),
                    protocol,
                    LongToText(u.Uploads()),
                    LongToText(u.Downloads()),
                    LongToText(u.TodayK()),  // 30
                    IntToText(e.DownloadLimit()),
                    u.BirthDate(),
                    s.msgBasePath,
                    s.msgBasePath,
                    s.config.SysopName(),  // 35
                    u.Handle(),
                    s.eventInfo.StartTime(),
                    YesNo(s.errorFree),
                    "N",
                    "Y",  // 40
                    IntToText(s.config.DoorSysByte()),
                    "0",
                    "",
                    e.LoginTime(),
                    u.LastTime(),  // 45
                    "32768",
                    "0",
                    LongToText(u.UploadsK()),
                    LongToText(u.DownloadsK()),
                    u.Comment(),  // 50
                    "0",
                    IntToText(u.MsgsPosted()),
                }));
}

}  // namespace zyp

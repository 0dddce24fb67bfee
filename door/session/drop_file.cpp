// EXITINFO.BBS read and written back, and the sysop's local session.
#include "door/session/drop_file.h"

#include <string>

#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "door/session/startup.h"
#include "platform/platform.h"

namespace zyp {
namespace {

struct DropFileState {
  // The part of freeMinutes already handed back by a write since the last read,
  // so a second write (after the sysop shell) does not hand it back again.
  int freeMinutesApplied = 0;
};
DropFileState state;

// LIMITS.RA word for each connect rate; any other rate takes the 14400 entry.
struct RateLimit {
  uint16_t rate;
  size_t offset;
};
constexpr RateLimit kRateLimits[] = {
    {0, LimitsRecord::kDownloadLocal},     {300, LimitsRecord::kDownload300},
    {1200, LimitsRecord::kDownload1200},   {2400, LimitsRecord::kDownload2400},
    {4800, LimitsRecord::kDownload4800},   {7200, LimitsRecord::kDownload7200},
    {9600, LimitsRecord::kDownload9600},   {12000, LimitsRecord::kDownload12000},
    {14400, LimitsRecord::kDownload14400}, {16800, LimitsRecord::kDownload16800},
    {19200, LimitsRecord::kDownload19200}, {21600, LimitsRecord::kDownload21600},
    {24000, LimitsRecord::kDownload24000}, {26400, LimitsRecord::kDownload26400},
    {28800, LimitsRecord::kDownload28800}, {38400, LimitsRecord::kDownload38400},
    {57600, LimitsRecord::kDownload57600}, {64000, LimitsRecord::kDownload64000},
};

// The LIMITS.RA record of the user's security level; all zero when the file
// or the record is missing. Only whole records are read.
void ReadLimits() {
  DoorSession& s = Session();
  s.limitsInfo.Clear();
  DosFile file;
  if (!OpenFile(file, s.raPath + kLimitsRa, LimitsRecord::kSize, kOpenExisting)) return;
  const uint16_t level = s.user.Security();
  while (s.limitsInfo.Level() != level) {
    LimitsRecord next;
    if (!file.ReadOne(next.data())) break;
    s.limitsInfo = next;
  }
  file.Close();
  if (s.limitsInfo.Level() != level) s.limitsInfo.Clear();
}

// The caller's session from the drop file just read.
void StartCallerSession() {
  DoorSession& s = Session();
  s.user = s.exitInfo.User();
  if (s.user.Language() == 0) s.user.SetLanguage(1);
  ReadLimits();
  s.screenLength = CallerScreenLength(s.user);
  s.freeMinutes = 0;
  state.freeMinutesApplied = 0;
  s.minutesLeft = s.exitInfo.TimeLimit();
  s.iemsiLogin = s.exitInfo.IemsiSession() != 0;
  s.ansiMode = s.user.AnsiGraphics();
  s.avatarMode = s.user.AvatarGraphics();
  s.ripMode = s.exitInfo.RipActive() != 0;
  s.errorFree = s.exitInfo.ErrorFreeConnect() != 0;
  s.baudRate = FindOption("L") == "-" ? s.exitInfo.ConnectRate() : 0;
  s.plainMode = !s.ansiMode && !s.avatarMode;
  s.downloadLimitK = DownloadLimitFor(s.limitsInfo, s.baudRate);
}

// The sysop's own session at the local keyboard, with a built-in user.
void StartLocalSession() {
  DoorSession& s = Session();
  s.user.Clear();
  s.user.SetName("Sysop");
  s.user.SetHandle(s.user.Name());
  s.user.SetBirthDate("01.01.80");
  s.user.SetLocation("This BBS");
  s.user.SetSecurity(100);
  s.exitInfo.SetStatusPage(1);
  s.limitsInfo.Clear();
  s.limitsInfo.SetDailyTime(60);
  s.minutesLeft = 60;
  s.clockRunning = false;
  s.localSession = true;
  s.iemsiLogin = false;
  s.screenLength = static_cast<uint16_t>(platform::Console().Rows() - 1);
  s.ansiMode = true;
  s.plainMode = false;
  s.baudRate = 0;
  s.downloadLimitK = s.limitsInfo.DownloadLocal();
  s.freeMinutes = 0;
  state.freeMinutesApplied = 0;
}

}  // namespace

uint16_t DownloadLimitFor(const LimitsRecord& limits, uint16_t baudRate) {
  for (const RateLimit& entry : kRateLimits) {
    if (entry.rate == baudRate) return limits.Word(entry.offset);
  }
  return limits.Download14400();
}

void ReadDropFile() {
  DoorSession& s = Session();
  std::string name = s.dropPath + kExitInfoBbs;
  if (FileExists(name) && ReadFirstRecord(name, s.exitInfo.data(), ExitInfo::kSize)) {
    StartCallerSession();
  } else {
    StartLocalSession();
  }
  if (FindOption("D") == "+") s.exitInfo.SetStatusPage(10);
}

void WriteDropFile() {
  DoorSession& s = Session();
  if (s.user.Name() == "Sysop") return;
  const int pending = s.freeMinutes - state.freeMinutesApplied;
  state.freeMinutesApplied = s.freeMinutes;
  s.user.SetElapsed(static_cast<int16_t>(s.user.Elapsed() - pending));
  s.exitInfo.SetTimeLimit(static_cast<uint16_t>(s.exitInfo.TimeLimit() + pending));
  s.exitInfo.SetUser(s.user);
  s.exitInfo.SetConnectRate(s.baudRate);

  DosFile file;
  if (!OpenFile(file, s.dropPath + "exitinfo.bbs", ExitInfo::kSize, kOpenCreate)) return;
  file.BlockWrite(s.exitInfo.data(), 1);
  file.Close();
}

uint16_t CallerScreenLength(const UserRecord& user) {
  constexpr uint16_t kUsualScreenLength = 24;
  return user.ScreenLength() != 0 ? user.ScreenLength() : kUsualScreenLength;
}

void ResetDropFile() { state = DropFileState{}; }

}  // namespace zyp

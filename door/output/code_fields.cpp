// Values of the ^F user fields and the ^K system codes.
#include "door/output/code_fields.h"

#include "common/text.h"
#include "door/output/output.h"
#include "door/output/prompts.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "door/session/events.h"
#include "door/session/file_access.h"
#include "door/session/hangup.h"
#include "platform/dos_clock.h"
#include "platform/platform.h"

namespace zyp {
namespace {

// These number the texts GetPromptText fetches. Two of them are bases: the sex value 0 to 2 is
// added to 651 and the weekday to 251, so each run of prompts has to stay consecutive and in
// order; sex 2 takes prompt 653, weekday 3 takes prompt 254.
constexpr uint16_t kPromptYes = 117;
constexpr uint16_t kPromptNo = 118;
constexpr uint16_t kPromptSexBase = 651;
constexpr uint16_t kPromptSunday = 251;
constexpr size_t kYesNoWidth = 10;


// A yes/no prompt for a bit of the user record.
std::string YesNo(size_t offset, int bit) {
  std::string text = GetPromptText(Session().user.Bit(offset, bit) ? kPromptYes : kPromptNo);
  // A shorter prompt passes whole; only text past the tenth character is dropped.
  return text.substr(0, kYesNoWidth);
}

// Eight characters for a flag set, bit 0 first: X set, hyphen clear.
std::string FlagText(uint8_t flags) {
  std::string text;
  // Bit 0 is tested first and so lands leftmost: flags 0x05 give "X-X-----".
  for (int bit = 0; bit < 8; ++bit) text.push_back((flags >> bit) & 1 ? 'X' : '-');
  return text;
}

// The name in record (number - 1) of a BBS area or group file; `none` when
// the number is 0. A record that cannot be read has an empty name.
template <typename Record>
std::string RecordName(const char* file, uint16_t number, const char* none) {
  // Records count from 0 while the user record counts from 1, so 0 has to leave here: number - 1
  // would wrap to 65535 and ask for a record far down the file.
  if (number == 0) return none;
  Record record;
  (void)ReadRecord(Session().raPath + file, record.data(), Record::kSize, static_cast<uint16_t>(number - 1));
  return record.Name();
}

// The user name up to its first space.
std::string FirstName() {
  std::string name = Session().user.Name();
  size_t space = name.find(' ');
  // A name of one word is returned whole.
  return space == std::string::npos ? name : name.substr(0, space);
}

// The form of the user's dates.
std::string DateFormatText() {
  switch (Session().user.DateFormat()) {
    case 1: return "DD-MM-YY";
    case 3: return "YY-MM-DD";
    case 4: return "DD-Mmm-YY";
    // Format 2 and any value outside the list share this form.
    default: return "MM-DD-YY";
  }
}

// Not given, male or female, in the caller's language.
std::string SexText() {
  uint8_t sex = Session().user.Sex();
  // A value above 2 gives an empty text instead of a prompt from beyond the run of three.
  return sex <= 2 ? GetPromptText(static_cast<uint16_t>(kPromptSexBase + sex)) : std::string();
}

// Users in USERS.BBS of the message base directory, as the BBS stores it.
std::string UserCount() {
  int64_t size = 0;
  // The count comes from the file's size alone, without reading a record; a file that is not found
  // counts as no users.
  if (!platform::Files().FindSize(Session().config.MsgBasePath() + kUsersBbs, &size)) return "0";
  // The division drops an incomplete record at the end of the file.
  return LongToText(size / UserRecord::kSize);
}

// Minutes since the caller logged in, across midnight.
std::string MinutesOnline() {
  std::string login = Session().exitInfo.LoginTime();
  if (login.empty()) return std::string();
  TimeRec now = GetTimeRec();
  // Hours are the first two characters and minutes the two after a separator. The length test
  // keeps substr from starting past the end of a short text, which would throw; the minutes then
  // come from an empty text.
  int loginMinute = TextToWord(login.substr(0, 2)) * 60 + TextToWord(login.size() > 3 ? login.substr(3, 2) : "");
  int minutes = now.hours * 60 + now.minutes - loginMinute;
  // A negative difference means midnight has passed: login at 23:50 and now 00:10 gives 10 - 1430
  // = -1420, and adding a day makes it 20.
  if (minutes < 0) minutes += 1440;
  return IntToText(minutes);
}

// Minutes to the next event, looked up again.
std::string NextEventMinutes() {
  FindNextEvent();
  return IntToText(Session().minutesToEvent);
}

// ^KX: drops the caller's line; shows nothing.
std::string DropLine() {
  // Without a remote link there is no line to drop. The empty text returned below still counts as
  // a value, so the code itself is not echoed as an unknown one would be.
  if (Session().remoteLink) (void)HangUp();
  return std::string();
}

}  // namespace

// An empty text and no value differ for the interpreter: the first shows nothing, the second makes
// it show the control character and the letter. Letters are matched by exact case, and dots never
// arrive here because the interpreter takes them as field width.
std::optional<std::string> UserFieldValue(uint8_t letter) {
  const DoorSession& s = Session();
  const UserRecord& u = s.user;
  switch (letter) {
    case 'A': return u.Name();
    case 'B': return u.Location();
    case 'D': return u.DataPhone();
    case 'E': return u.VoicePhone();
    case 'F': return u.LastDate();
    case 'G': return u.LastTime();
    case 'H': return FlagText(u.FlagSet(0));
    case 'I': return FlagText(u.FlagSet(1));
    case 'J': return FlagText(u.FlagSet(2));
    case 'K': return FlagText(u.FlagSet(3));
    case 'M': return LongToText(u.MsgsPosted());
    case 'N': return LongToText(u.HighRead());
    case 'O': return LongToText(u.Security());
    case 'P': return LongToText(u.Calls());
    case 'Q': return LongToText(u.Uploads());
    case 'R': return LongToText(u.UploadsK());
    case 'S': return LongToText(u.Downloads());
    case 'T': return LongToText(u.DownloadsK());
    case 'U': return LongToText(u.Elapsed());
    case 'V': return LongToText(u.ScreenLength());
    case 'W': return FirstName();
    case 'X': return YesNo(UserRecord::kAttribute, 3);
    // The same bit that the ^D and ^E codes set and clear, so this field follows them at once.
    case 'Y': return YesNo(UserRecord::kAttribute, 2);
    case 'Z': return YesNo(UserRecord::kAttribute, 1);
    case '0':
    case ';': return YesNo(UserRecord::kAttribute, 6);
    case '2': return YesNo(UserRecord::kAttribute2, 3);
    case '8': return YesNo(UserRecord::kAttribute2, 1);
    case '(': return YesNo(UserRecord::kAttribute2, 7);
    case '3': return u.Handle();
    case '$': return u.Address1();
    case '%': return u.Address2();
    case '&': return u.Address3();
    case '4': return u.FirstDate();
    case '5': return u.BirthDate();
    case '6': return u.SubDate();
    case '9': return LongToText(s.limitsInfo.FileRatio());
    case ':': return LongToText(s.limitsInfo.KilobyteRatio());
    case '<': return DateFormatText();
    case '=': return u.ForwardTo().empty() ? "OFF" : "ON";
    case '>': return u.ForwardTo();
    case '!': return std::string(1, static_cast<char>(u.DefaultProtocol()));
    case '\'': return SexText();
    case '*': return LongToText(u.FileGroup());
    case '+': return LongToText(u.MsgGroup());
    case '#': return RecordName<GroupRecord>(kFileGroupsRa, u.FileGroup(), "Not available");
    case ')': return RecordName<GroupRecord>(kMsgGroupsRa, u.MsgGroup(), "Not Available");
    // Widened before subtracting, so that use beyond the limit shows as negative: a limit of 100
    // with 150 used gives -50.
    case '[': return LongToText(int64_t{s.downloadLimitK} - u.TodayK());
    default: return std::nullopt;
  }
}

// Asking for a value can act: U searches for the next event again and X hangs up, so call this
// once per code read. The interpreter handles the dot, brackets, "!" and "/" itself before it gets
// here.
std::optional<std::string> SystemFieldValue(uint8_t letter) {
  const DoorSession& s = Session();
  const UserRecord& u = s.user;
  switch (letter) {
    case '1': return LongToText(u.MsgArea());
    case '2': return LongToText(u.FileArea());
    case 'A': return LongToText(s.sysInfo.TotalCalls());
    case 'B': return s.sysInfo.LastCaller();
    case 'F': return LongToText(s.exitInfo.PageCount());
    case 'G': return GetPromptText(static_cast<uint16_t>(kPromptSunday + GetDateRec().dayOfWeek));
    case 'H': return UserCount();
    case 'I': return NowText();
    case 'J': return DayFirstDate(TodayText());
    case 'K': return MinutesOnline();
    case 'L':
    case 'N':
    case 'P': return "00";
    case 'M': return LongToText(u.Elapsed());
    case 'O': return LongToText(s.exitInfo.TimeLimit());
    case 'Q': return LongToText(s.limitsInfo.DailyTime());
    case 'R': return LongToText(s.baudRate);
    case 'S': return DayAbbrev(GetDateRec().dayOfWeek);
    case 'T': return LongToText(s.exitInfo.DownloadLimit());
    case 'U': return NextEventMinutes();
    case 'V': return s.eventInfo.StartTime();
    // Shows the event as the session holds it; unlike U, this makes no new search.
    case 'W': return LongToText(s.nodeNumber);
    case 'X': return DropLine();
    case 'Y': return RecordName<MessageAreaRecord>(kMessagesRa, u.MsgArea(), "Not Available");
    case 'Z': return RecordName<FileAreaRecord>(kFilesRa, u.FileArea(), "Not Available");
    default: return std::nullopt;
  }
}

std::string FitFieldWidth(const std::string& value, int width) {
  // The width includes the control character and the letter, so it starts at 2 and each dot adds
  // one: no dots leave the value as it is, two dots make a field of 4. An empty value takes no
  // columns, whatever the dots say.
  if (value.empty() || width <= 2) return value;
  size_t w = static_cast<size_t>(width);
  if (TextToLong(value) != 0) {
    // Padding goes in front, so "45" in a field of 5 gets three leading blanks. A longer number
    // keeps its leading digits: "123456" in a field of 4 becomes "1234".
    std::string aligned = value.size() < w ? std::string(w - value.size(), ' ') + value : value;
    return aligned.substr(0, w);
  }
  std::string aligned = value.substr(0, w);
  // Fills with blanks on the right, so "Bob" in a field of 5 gets two behind it; a value of "0"
  // comes this way too.
  aligned.resize(w, ' ');
  return aligned;
}

}  // namespace zyp

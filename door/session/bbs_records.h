// The BBS's binary records, each one byte image of its full size with named
// accessors at its offsets. The door and the fixture tool use these same
// definitions; bytes without an accessor are copied through unchanged.
#pragma once

#include <string>
#include <string_view>

#include "common/byte_image.h"

namespace zyp {

#define ZYP_STR_FIELD(Name, offset, max)                                   \
  static constexpr size_t k##Name = offset;                                \
  std::string Name() const { return Str(offset, max); }                    \
  void Set##Name(std::string_view s) { SetStr(offset, max, s); }
#define ZYP_NUM_FIELD(Name, Type, Getter, offset)                          \
  static constexpr size_t k##Name = offset;                                \
  Type Name() const { return static_cast<Type>(Getter(offset)); }          \
  void Set##Name(Type v) { Set##Getter(offset, v); }

// The BBS's user record: USERS.BBS, inside EXITINFO.BBS, and the working copy.
struct UserRecord : ByteImage<1016> {
  ZYP_STR_FIELD(Name, 0, 35)
  ZYP_STR_FIELD(Location, 36, 25)
  ZYP_STR_FIELD(Organisation, 62, 50)
  ZYP_STR_FIELD(Address1, 113, 50)
  ZYP_STR_FIELD(Address2, 164, 50)
  ZYP_STR_FIELD(Address3, 215, 50)
  ZYP_STR_FIELD(Handle, 266, 35)
  ZYP_STR_FIELD(Comment, 302, 80)
  ZYP_NUM_FIELD(PasswordCrc, int32_t, Long, 383)
  ZYP_STR_FIELD(DataPhone, 387, 15)
  ZYP_STR_FIELD(VoicePhone, 403, 15)
  ZYP_STR_FIELD(LastTime, 419, 5)
  ZYP_STR_FIELD(LastDate, 425, 8)
  ZYP_NUM_FIELD(Attribute, uint8_t, Byte, 434)
  ZYP_NUM_FIELD(Attribute2, uint8_t, Byte, 435)
  static constexpr size_t kFlags = 436;  // four flag sets A to D, one byte each
  uint8_t FlagSet(int index) const { return Byte(kFlags + index); }
  void SetFlagSet(int index, uint8_t v) { SetByte(kFlags + index, v); }
  ZYP_NUM_FIELD(Credit, int32_t, Long, 440)
  ZYP_NUM_FIELD(Pending, int32_t, Long, 444)
  ZYP_NUM_FIELD(MsgsPosted, uint16_t, Word, 448)
  ZYP_NUM_FIELD(Security, uint16_t, Word, 450)
  ZYP_NUM_FIELD(HighRead, int32_t, Long, 452)
  ZYP_NUM_FIELD(Calls, int32_t, Long, 456)
  ZYP_NUM_FIELD(Uploads, int32_t, Long, 460)
  ZYP_NUM_FIELD(Downloads, int32_t, Long, 464)
  ZYP_NUM_FIELD(UploadsK, int32_t, Long, 468)
  ZYP_NUM_FIELD(DownloadsK, int32_t, Long, 472)
  ZYP_NUM_FIELD(TodayK, int32_t, Long, 476)
  ZYP_NUM_FIELD(Elapsed, int16_t, Integer, 480)
  ZYP_NUM_FIELD(ScreenLength, uint16_t, Word, 482)
  ZYP_NUM_FIELD(LastPwdChange, uint8_t, Byte, 484)
  ZYP_NUM_FIELD(Group, uint16_t, Word, 485)
  ZYP_STR_FIELD(FirstDate, 887, 8)
  ZYP_STR_FIELD(BirthDate, 896, 8)
  ZYP_STR_FIELD(SubDate, 905, 8)
  ZYP_NUM_FIELD(Language, uint8_t, Byte, 915)
  ZYP_NUM_FIELD(DateFormat, uint8_t, Byte, 916)
  ZYP_STR_FIELD(ForwardTo, 917, 35)
  ZYP_NUM_FIELD(MsgArea, uint16_t, Word, 953)
  ZYP_NUM_FIELD(FileArea, uint16_t, Word, 955)
  ZYP_NUM_FIELD(DefaultProtocol, uint8_t, Byte, 957)
  ZYP_NUM_FIELD(FileGroup, uint16_t, Word, 958)
  ZYP_NUM_FIELD(LastDobCheck, uint8_t, Byte, 960)
  ZYP_NUM_FIELD(Sex, uint8_t, Byte, 961)
  ZYP_NUM_FIELD(MsgGroup, uint16_t, Word, 966)

  // Attribute bits.
  bool AnsiGraphics() const { return Bit(kAttribute, 3); }
  bool AvatarGraphics() const { return Bit(kAttribute2, 1); }
  bool Hidden() const { return Bit(kAttribute2, 3); }
};

// EXITINFO.BBS: the drop file the BBS leaves for the door and reads back.
struct ExitInfo : ByteImage<2363> {
  ZYP_NUM_FIELD(ConnectRate, uint16_t, Word, 0)
  static constexpr size_t kUserInfo = 241;
  UserRecord User() const {
    UserRecord u;
    std::copy_n(bytes.begin() + kUserInfo, UserRecord::kSize, u.bytes.begin());
    return u;
  }
  void SetUser(const UserRecord& u) { std::copy(u.bytes.begin(), u.bytes.end(), bytes.begin() + kUserInfo); }
  ZYP_STR_FIELD(LoginTime, 1278, 5)
  ZYP_NUM_FIELD(TimeLimit, uint16_t, Word, 1293)
  ZYP_NUM_FIELD(UserRecordNumber, int16_t, Integer, 1299)
  ZYP_NUM_FIELD(PageCount, uint16_t, Word, 1303)
  ZYP_NUM_FIELD(DownloadLimit, uint16_t, Word, 1305)
  ZYP_NUM_FIELD(WantsChat, uint8_t, Byte, 1317)
  ZYP_NUM_FIELD(ErrorFreeConnect, uint8_t, Byte, 1971)
  ZYP_NUM_FIELD(SysopNext, uint8_t, Byte, 1972)
  ZYP_NUM_FIELD(IemsiSession, uint8_t, Byte, 1973)
  ZYP_STR_FIELD(IemsiText, 2097, 40)
  ZYP_STR_FIELD(IemsiSoftware, 2138, 40)
  ZYP_STR_FIELD(ChatReason, 2182, 80)
  ZYP_NUM_FIELD(StatusPage, uint8_t, Byte, 2263)
  ZYP_NUM_FIELD(RipActive, uint8_t, Byte, 2276)
};

// One record of USERON.BBS: who is on a node and what they do.
struct UserOnRecord : ByteImage<214> {
  ZYP_STR_FIELD(UserName, 0, 35)
  ZYP_STR_FIELD(Handle, 36, 35)
  ZYP_NUM_FIELD(Node, uint8_t, Byte, 72)
  ZYP_NUM_FIELD(Speed, uint16_t, Word, 73)
  ZYP_STR_FIELD(Location, 75, 25)
  ZYP_NUM_FIELD(Status, uint8_t, Byte, 101)
  ZYP_NUM_FIELD(Attributes, uint8_t, Byte, 102)
  ZYP_STR_FIELD(StatusText, 103, 10)
  ZYP_NUM_FIELD(CallCount, uint16_t, Word, 212)
  bool HiddenBit() const { return Bit(kAttributes, 0); }
  bool WantsChatBit() const { return Bit(kAttributes, 1); }
  // What a record read while another program writes it can look like: a
  // length byte past its field, or a node number that is not the record's
  // own (record n - 1 is node n's; 0 is no caller).
  bool LooksTorn(int node) const {
    return Byte(kUserName) > 35 || Byte(kHandle) > 35 || Byte(kLocation) > 25 || Byte(kStatusText) > 10 ||
           (Node() != 0 && Node() != node);
  }
};

// CONFIG.RA: the BBS's configuration; only the fields the door uses are named.
struct ConfigRa : ByteImage<6331> {
  static constexpr size_t kPageStartTimes = 595;  // 7 x String[5], Sunday first
  static constexpr size_t kPageEndTimes = 637;
  std::string PageStartTime(int day) const { return Str(kPageStartTimes + 6 * day, 5); }
  std::string PageEndTime(int day) const { return Str(kPageEndTimes + 6 * day, 5); }
  void SetPageTimes(int day, std::string_view start, std::string_view end) {
    SetStr(kPageStartTimes + 6 * day, 5, start);
    SetStr(kPageEndTimes + 6 * day, 5, end);
  }
  ZYP_STR_FIELD(TextPath, 812, 60)
  ZYP_STR_FIELD(MsgBasePath, 995, 60)
  ZYP_STR_FIELD(BbsName, 1258, 30)
  ZYP_STR_FIELD(SysopName, 1374, 35)
  ZYP_STR_FIELD(LogFileName, 1410, 60)
  ZYP_NUM_FIELD(InactivityTimeout, uint16_t, Word, 1479)
  ZYP_NUM_FIELD(StopClockInChat, uint8_t, Byte, 1498)
  ZYP_NUM_FIELD(DoorSysByte, uint8_t, Byte, 1522)
  ZYP_NUM_FIELD(StatusForeground, uint8_t, Byte, 1524)
  ZYP_NUM_FIELD(StatusBackground, uint8_t, Byte, 1525)
  ZYP_NUM_FIELD(HighlightForeground, uint8_t, Byte, 1528)
  ZYP_NUM_FIELD(HighlightBackground, uint8_t, Byte, 1529)
  ZYP_NUM_FIELD(LogStyle, uint8_t, Byte, 1547)
  static constexpr size_t kSysopPrograms = 1552;  // 10 x String[60], 61 bytes apart
  std::string SysopProgram(int n) const { return Str(kSysopPrograms + 61 * (n - 1), 60); }
  void SetSysopProgram(int n, std::string_view s) { SetStr(kSysopPrograms + 61 * (n - 1), 60, s); }
  // Whether each built-in protocol is offered: Xmodem, Xmodem/1K, Xmodem/1K-g,
  // Ymodem, Ymodem-g, Zmodem; 1 offered, 2 only on an error-free connection.
  static constexpr size_t kProtocolAvailability = 2281;
  uint8_t ProtocolAvailability(int index) const { return Byte(kProtocolAvailability + index); }
  void SetProtocolAvailability(int index, uint8_t v) { SetByte(kProtocolAvailability + index, v); }
  ZYP_STR_FIELD(ExternalChat, 2822, 60)
  ZYP_STR_FIELD(SemaphorePath, 3027, 60)
};

// SYSINFO.BBS: the BBS's call totals.
struct SysInfo : ByteImage<168> {
  ZYP_NUM_FIELD(TotalCalls, int32_t, Long, 0)
  ZYP_STR_FIELD(LastCaller, 4, 35)
};

// One LANGUAGE.RA record: the language's name and its prompt file.
struct LanguageRecord : ByteImage<466> {
  ZYP_STR_FIELD(Name, 0, 20)
  ZYP_STR_FIELD(PromptFile, 22, 60)
};

// MODEM.RA: the COM port and the locked DTE rate.
struct ModemInfo : ByteImage<1159> {
  ZYP_NUM_FIELD(ComPort, uint8_t, Byte, 0)
  ZYP_NUM_FIELD(LockedRate, int32_t, Long, 6)
};

// One LIMITS.RA record: time and download limits of a security level.
struct LimitsRecord : ByteImage<80> {
  ZYP_NUM_FIELD(Level, uint16_t, Word, 0)
  ZYP_NUM_FIELD(DailyTime, uint16_t, Word, 2)
  // Daily download limits in KB by connect rate.
  ZYP_NUM_FIELD(Download300, uint16_t, Word, 4)
  ZYP_NUM_FIELD(Download1200, uint16_t, Word, 6)
  ZYP_NUM_FIELD(Download2400, uint16_t, Word, 8)
  ZYP_NUM_FIELD(Download4800, uint16_t, Word, 10)
  ZYP_NUM_FIELD(Download7200, uint16_t, Word, 12)
  ZYP_NUM_FIELD(Download9600, uint16_t, Word, 14)
  ZYP_NUM_FIELD(Download12000, uint16_t, Word, 16)
  ZYP_NUM_FIELD(Download14400, uint16_t, Word, 18)
  ZYP_NUM_FIELD(Download16800, uint16_t, Word, 20)
  ZYP_NUM_FIELD(Download19200, uint16_t, Word, 22)
  ZYP_NUM_FIELD(Download38400, uint16_t, Word, 24)
  ZYP_NUM_FIELD(DownloadLocal, uint16_t, Word, 26)
  // The ratios the BBS shows with the ^F9 and ^F: codes.
  ZYP_NUM_FIELD(FileRatio, uint16_t, Word, 28)
  ZYP_NUM_FIELD(KilobyteRatio, uint16_t, Word, 30)
  ZYP_NUM_FIELD(Download21600, uint16_t, Word, 38)
  ZYP_NUM_FIELD(Download24000, uint16_t, Word, 40)
  ZYP_NUM_FIELD(Download26400, uint16_t, Word, 42)
  ZYP_NUM_FIELD(Download28800, uint16_t, Word, 44)
  ZYP_NUM_FIELD(Download57600, uint16_t, Word, 46)
  ZYP_NUM_FIELD(Download64000, uint16_t, Word, 48)
};

// One EVENTS.RA record.
struct EventRecord : ByteImage<19> {
  ZYP_NUM_FIELD(EventStatus, uint8_t, Byte, 0)
  ZYP_STR_FIELD(StartTime, 1, 5)
  ZYP_NUM_FIELD(Errorlevel, uint8_t, Byte, 7)
  ZYP_NUM_FIELD(Days, uint8_t, Byte, 8)
};
// EVENTS.RA holds this many records, read as one block.
inline constexpr int kEventRecordCount = 20;

// One PROTOCOL.RA record: a transfer protocol the BBS offers.
struct ProtocolRecord : ByteImage<550> {
  ZYP_STR_FIELD(Name, 0, 15)
  ZYP_NUM_FIELD(Key, uint8_t, Byte, 16)
  ZYP_NUM_FIELD(ProtocolStatus, uint8_t, Byte, 19)  // 1 = active
};

// PROTOCOL.RA holds this many records, read as one block.
inline constexpr int kProtocolRecordCount = 15;

// One record of fgroups.ra or mgroups.ra: a file or message group. The name's
// length is bounded by the record, not by a field size.
struct GroupRecord : ByteImage<153> {
  ZYP_STR_FIELD(Name, 2, 150)
};

// One record of messages.ra: a message area, its name bounded by the record.
struct MessageAreaRecord : ByteImage<224> {
  ZYP_STR_FIELD(Name, 4, 219)
};

// One record of files.ra: a file area, its name bounded by the record.
struct FileAreaRecord : ByteImage<168> {
  ZYP_STR_FIELD(Name, 4, 163)
};

// One USERSIDX.BBS record: checksums of a user's name and handle.
struct UserIndexRecord : ByteImage<8> {
  ZYP_NUM_FIELD(NameCrc, int32_t, Long, 0)
  ZYP_NUM_FIELD(HandleCrc, int32_t, Long, 4)
};

#undef ZYP_STR_FIELD
#undef ZYP_NUM_FIELD

// File names as the BBS spells them.
inline constexpr const char* kConfigRa = "config.ra";
inline constexpr const char* kSysInfoBbs = "sysinfo.bbs";
inline constexpr const char* kPageStatRa = "pagestat.ra";
inline constexpr const char* kLanguageRa = "LANGUAGE.RA";
inline constexpr const char* kLimitsRa = "LIMITS.RA";
inline constexpr const char* kEventsRa = "EVENTS.RA";
inline constexpr const char* kDoorSys = "DOOR.SYS";
inline constexpr const char* kDoor32Sys = "DOOR32.SYS";
inline constexpr const char* kModemRa = "MODEM.RA";
inline constexpr const char* kExitInfoBbs = "EXITINFO.BBS";
inline constexpr const char* kUserOnBbs = "USERON.BBS";
inline constexpr const char* kUsersBbs = "USERS.BBS";
inline constexpr const char* kUsersIdxBbs = "USERSIDX.BBS";
inline constexpr const char* kProtocolRa = "PROTOCOL.RA";
inline constexpr const char* kDorinfoDef = "DORINFO1.DEF";
inline constexpr const char* kErrorReport = "VRG!ERR.TXT";
inline constexpr const char* kFileGroupsRa = "fgroups.ra";
inline constexpr const char* kMsgGroupsRa = "mgroups.ra";
inline constexpr const char* kMessagesRa = "messages.ra";
inline constexpr const char* kFilesRa = "files.ra";

}  // namespace zyp

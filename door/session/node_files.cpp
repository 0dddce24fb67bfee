// This node's USERON.BBS record, its USERDOES file and the system log lines.
#include "door/session/node_files.h"

#include <algorithm>

#include "common/dates.h"
#include "common/text.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "door/session/node_exchange.h"
#include "door/session/shared_files.h"
#include "platform/dos_clock.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr size_t kUserDoesMaxBytes = 70;
constexpr size_t kLogTextMax = 80;
constexpr size_t kLogNameMax = 79;
constexpr int kDeleteTries = 20;

// The log line in the form CONFIG.RA asks for (long: date and node; short: time only).
std::string BuildLogLine(std::string_view text) {
  const DoorSession& s = Session();
  std::string_view body = text.substr(0, std::min(text.size(), kLogTextMax));
  if (body.empty()) return "\r\n";
  std::string line = "> ";
  if (s.config.LogStyle() != 0) {
    line += NowText() + "  ";
  } else {
    DateRec today = GetDateRec();
    line += TwoDigits(today.day) + "-" + MonthAbbrev(today.month) + " " + NowText() + " RA" +
            TwoDigits(s.nodeNumber) + " ";
  }
  line.append(body);
  line += "\r\n";
  return line;
}

}  // namespace

std::string LogFileName() {
  std::string name = Session().config.LogFileName();
  if (name.size() > kLogNameMax) name.resize(kLogNameMax);
  const std::string node = IntToText(Session().nodeNumber);
  for (size_t at = name.find("*N"); at != std::string::npos; at = name.find("*N")) name.replace(at, 2, node);
  return name;
}

void WriteUserOn(std::string_view statusText) {
  const DoorSession& s = Session();
  if (s.localSession) return;
  UserOnRecord record;
  DosFile file;
  if (!OpenFile(file, UserOnPath(), UserOnRecord::kSize, kOpenOrCreate, Folder::kShared)) return;
  // This node's record is written under a lock on its bytes, as other nodes'
  // programs that lock theirs expect; while lower nodes' records are missing,
  // the lock reaches down to the end of the file, so that two nodes adding
  // empty records never write over a record the other has just put there.
  const int64_t wanted = UserOnRecordIndex(s.nodeNumber);
  const int64_t lockFrom = std::min(file.FileSize(), wanted) * UserOnRecord::kSize;
  ScopedLock lock(file.Handle(), file.Name(), lockFrom, (wanted + 1) * UserOnRecord::kSize - lockFrom,
                  platform::LockMode::kWriting);
  // Empty records for the lower nodes. A torn last record (another node
  // writing) is overwritten, so every record stays on its 214-byte boundary.
  for (int64_t have = file.FileSize(); have < wanted; ++have) {
    file.Seek(have);
    file.BlockWrite(record.data(), 1);
  }
  record.SetUserName(s.user.Name());
  record.SetHandle(s.user.Handle());
  record.SetNode(s.nodeNumber);
  record.SetSpeed(s.baudRate);
  record.SetLocation(s.user.Location());
  record.SetStatus(255);
  record.SetBit(UserOnRecord::kAttributes, 0, s.user.Hidden());
  record.SetBit(UserOnRecord::kAttributes, 1, s.exitInfo.WantsChat() != 0);
  record.SetStatusText(statusText);
  // The count is a word in USERON.BBS: a larger count shows as 65535.
  record.SetCallCount(static_cast<uint16_t>(std::clamp<int32_t>(s.user.Calls(), 0, 65535)));
  file.Seek(wanted);
  file.BlockWrite(record.data(), 1);
}

int64_t ReadUserOnRecords(DosFile& file, int64_t first, UserOnRecord* records, int64_t count) {
  static_assert(sizeof(UserOnRecord) == UserOnRecord::kSize);
  int64_t bytes = 0;
  auto read = [&] { return file.ReadRecordsAt(first, records, count, &bytes); };
  const int64_t got = read();
  bool torn = bytes % UserOnRecord::kSize != 0;  // the file ends inside a record
  for (int64_t i = 0; i < got && !torn; ++i) torn = records[i].LooksTorn(static_cast<int>(first + i + 1));
  return torn ? read() : got;
}

void WriteUserDoes(std::string_view text) {
  const DoorSession& s = Session();
  platform::SetConsoleActivity(text);
  if (s.localSession) return;
  DosFile file;
  if (!OpenFile(file, NodeFilePath(NodeFile::kUserDoes, s.nodeNumber), 1, kOpenOrCreate, Folder::kShared)) return;
  std::string content(text);
  content += "\r\n";
  if (content.size() > kUserDoesMaxBytes) content.resize(kUserDoesMaxBytes);
  file.Seek(0);
  file.WriteBytes(content);
  file.Truncate();
  file.Close();
}

void DeleteUserDoes() {
  const std::string name = NodeFilePath(NodeFile::kUserDoes, Session().nodeNumber);
  if (!FileExists(name)) return;
  for (int attempt = 0; attempt < kDeleteTries; ++attempt) {
    if (DeleteFile(name)) return;
    platform::TickDelay(1);
  }
}

void WriteLogLine(std::string_view text) {
  const DoorSession& s = Session();
  if (!s.logEnabled || s.localSession) return;
  DosFile file;
  if (!OpenFile(file, LogFileName(), 1, kOpenOrCreate)) return;
  file.SeekEnd();
  file.WriteBytes(BuildLogLine(text));
  file.Close();
}

}  // namespace zyp

// View user: node choice, the user index look-up and the account box.
#include "online/view_user.h"

#include <array>

#include "common/crc32.h"
#include "common/text.h"
#include "door/input/key_input.h"
#include "door/output/foreign_text.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "door/session/node_exchange.h"
#include "door/session/node_files.h"
#include "online/node_list.h"
#include "online/zyp_config.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr int kBoxColumn = 10;
constexpr int kBoxRow = 6;
constexpr int kBoxRightBorder = 71;
// Index records read at a time while looking for the checksum.
constexpr int64_t kIndexBlock = 512;

// Box pieces in code page 437: corners, lines and the frame's texts.
const std::string kTop = "@X08\xDA" + std::string(23, '\xC4') + "[@X07ViEWiNG USER@X08]" + std::string(23, '\xC4') + "\xBF";
const std::string kBottom = "\xC0" + std::string(24, '\xC4') + "[@X07HiT ENTER@X08]" + std::string(25, '\xC4') + "\xD9";
constexpr const char* kRightBorder = "@X08\xB3";

// Reads the USERON.BBS record of a node; ends the program when the file cannot be opened.
bool ReadNodeRecord(int node, UserOnRecord* record) {
  DosFile file;
  if (!OpenFile(file, UserOnPath(), UserOnRecord::kSize, kOpenExisting, Folder::kShared)) platform::EndProgram(1);
  return ReadUserOnRecords(file, UserOnRecordIndex(node), record, 1) == 1;
}

// The number of the first user whose name checksum is `key`, or -1.
int64_t FindUserNumber(const std::string& msgBase, uint32_t key) {
  DosFile index;
  if (!OpenFile(index, msgBase + kUsersIdxBbs, UserIndexRecord::kSize, kOpenExisting)) platform::EndProgram(1);
  static_assert(sizeof(UserIndexRecord) == UserIndexRecord::kSize);
  std::array<UserIndexRecord, kIndexBlock> block;
  for (int64_t first = 0;; first += kIndexBlock) {
    int64_t got = index.BlockRead(block.data(), kIndexBlock);
    for (int64_t i = 0; i < got; ++i) {
      if (static_cast<uint32_t>(block[i].NameCrc()) == key) return first + i;
    }
    if (got < kIndexBlock) return -1;
  }
}

bool ReadUser(const std::string& msgBase, int64_t number, UserRecord* user) {
  DosFile users;
  if (!OpenFile(users, msgBase + kUsersBbs, UserRecord::kSize, kOpenExisting)) platform::EndProgram(1);
  users.Seek(number);
  return users.ReadOne(user->data());
}

// The box at column 10 from row 6; values are user data, shown as foreign text.
void DrawBox(const UserRecord& user) {
  if (PlainCaller()) {
    GotoRowStart(kBoxRow);
    MoveCursor(kBoxColumn - 1);
  } else {
    GotoXY(kBoxColumn, kBoxRow);
  }
  OutLine(kTop);
  for (const ViewUserField& field : ViewUserFields(user)) {
    MoveCursor(kBoxColumn - 1);
    OutText(field.label);
    (void)OutForeign(field.value, ForeignShow{});
    OutLine(RepeatChar(' ', kBoxRightBorder - platform::Console().WhereX()) + kRightBorder);
  }
  MoveCursor(kBoxColumn - 1);
  OutText(kBottom);
  GotoXY(1, ZypSettings().lightbarY);
}

}  // namespace

std::vector<ViewUserField> ViewUserFields(const UserRecord& user) {
  return {
      {"\xB3@X0F Name       : ", user.Name()},
      {"\xB3@X0F Handle     : ", user.Handle()},
      {"\xB3@X0F Location   : ", user.Location()},
      {"\xB3@X0F Security   : ", IntToText(user.Security())},
      {"\xB3@X0F First Call : ", user.FirstDate()},
      {"\xB3@X0F Last Call  : ", user.LastDate() + " - " + user.LastTime()},
      {"\xB3@X0F Calls      : ", LongToText(user.Calls())},
      {"\xB3@X0F Uploads    : ", LongToText(user.Uploads())},
      {"\xB3@X0F Uploads K  : ", LongToText(user.UploadsK())},
      {"\xB3@X0F Leeches    : ", LongToText(user.Downloads())},
      {"\xB3@X0F Leeches K  : ", LongToText(user.DownloadsK())},
      {"\xB3@X0F Birthdate  : ", user.BirthDate()},
  };
}

void ViewUser() {
  int node = ChooseNode(ZypSettings().viewNode);
  if (node == 0) return;

  UserOnRecord record;
  if (!ReadNodeRecord(node, &record)) return;
  std::string viewed = record.Handle().empty() ? record.UserName() : record.Handle();
  WriteUserDoes("Is viewing user " + OneLineText(viewed) + " on line " + IntToText(record.Node()));

  // Both files lie in the message base directory exactly as CONFIG.RA names it.
  const std::string msgBase = Session().config.MsgBasePath();
  int64_t number = FindUserNumber(msgBase, NameCrc32(record.UserName()));
  if (number < 0) return;
  UserRecord user;
  if (!ReadUser(msgBase, number, &user)) return;

  SaveScreen(NodeListSnapshot());
  DrawBox(user);
  WaitForEnter();
  RepaintChanges(LiveScreen(), NodeListSnapshot());
}

}  // namespace zyp

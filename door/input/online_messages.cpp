// Incoming online messages. The message file is renamed to a private name
// before it is read: a sender sees it gone (the message has arrived) at that
// moment, and anything appended afterwards starts a new file. Bytes that a
// sender who opened the file before the rename writes late are caught by a
// second read and put back into a new message file for the next box.
#include "door/input/online_messages.h"

#include <memory>
#include <new>

#include "common/text.h"
#include "door/input/key_input.h"
#include "door/output/foreign_text.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr size_t kLineMax = 255;
// What the messages of one box may do: a few ^W pauses, one bell.
constexpr int kPausesPerBox = 3;
constexpr int kBellsPerBox = 1;
constexpr char kWaitForEnter = 1;  // ^A, the embedded code that waits for Enter

struct State {
  // The private file has been looked for once; a leftover from a run that
  // ended while showing is shown at the first check.
  bool privateSettled = false;
  // A box is being shown: an embedded wait for Enter inside a message line
  // polls keys too, and must not open a second box over the first.
  bool showing = false;
};
State state;

// Reads a file from a byte offset to its end; false when it cannot be opened.
bool ReadFrom(const std::string& name, int64_t offset, std::string* bytes) {
  platform::FileSystem& files = platform::Files();
  int error = 0;
  int handle = files.Open(name, platform::FileOpen::kReadOnly, &error);
  if (handle < 0) return false;
  bytes->clear();
  bool ok = files.Seek(handle, offset, &error);
  char buffer[4096];
  for (size_t got = 0; ok; bytes->append(buffer, got)) {
    ok = files.Read(handle, buffer, sizeof buffer, &got, &error) && got > 0;
  }
  files.Close(handle);
  return true;
}

// The frame lines: 80 columns, a title in white between light grey brackets.
std::string FrameLine(char left, int before, std::string_view title, int after, char right) {
  std::string line = "@X08";
  line += left;
  line.append(before, '\xC4');
  line += "@X07[@X0F";
  line += title;
  line += "@X07]@X08";
  line.append(after, '\xC4');
  line += right;
  return line;
}

// Draws the box with the lines of the messages; returns the last row used.
int DrawMessageBox(const std::vector<std::string>& lines) {
  ForeignAllowance allowance{kPausesPerBox, kBellsPerBox};
  int row = 1;
  GotoXY(1, 1);
  OutText(FrameLine('\xDA', 31, "ONLINE MESSAGE", 31, '\xBF'));
  for (std::string line : lines) {
    if (line.empty() && row == 1) continue;
    ++row;
    GotoXY(1, row);
    OutText("@X08\xB3@X0F");
    if (size_t at = line.find(kWaitForEnter); at != std::string::npos) line[at] = ' ';
    (void)OutForeign(line, ForeignShow{.allowance = &allowance});
    int fill = kScreenColumns - platform::Console().WhereX();
    OutLine(std::string(fill > 0 ? fill : 0, ' ') + "@X08\xB3");
  }
  return row;
}

// Deletes the private file after a last read for bytes written to it late,
// which go back into the message file. False when it could not be deleted.
bool ReleaseTakenFile(int64_t consumed) {
  std::string late;
  if (!ReadFrom(TakenMessageFileName(), consumed, &late)) late.clear();
  if (!DeleteFile(TakenMessageFileName())) return false;
  int error = 0;
  if (!late.empty()) (void)AppendTextFile(MessageFileName(), late, true, &error);
  return true;
}

}  // namespace

std::string MessageFileName() {
  return Session().semaphorePath + "NODE" + IntToText(Session().nodeNumber) + ".RA";
}

std::string TakenMessageFileName() {
  return Session().semaphorePath + "NODE" + IntToText(Session().nodeNumber) + ".$RA";
}

std::vector<std::string> SplitTextLines(std::string_view bytes) {
  std::vector<std::string> lines;
  if (size_t end = bytes.find('\x1A'); end != std::string_view::npos) bytes = bytes.substr(0, end);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t stop = bytes.find_first_of("\r\n", at);
    if (stop == std::string_view::npos) stop = bytes.size();
    lines.emplace_back(bytes.substr(at, std::min(stop - at, kLineMax)));
    at = stop;
    if (at < bytes.size() && bytes[at] == '\r') ++at;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return lines;
}

void ResetOnlineMessages() { state = State{}; }

void CheckOnlineMessage() {
  DoorSession& s = Session();
  if (s.localSession || state.showing) return;
  const std::string message = MessageFileName();
  const std::string taken = TakenMessageFileName();
  const bool fresh = FileExists(message);
  const bool lookForLeftover = fresh || !state.privateSettled;
  state.privateSettled = true;
  const bool leftover = lookForLeftover && FileExists(taken);
  if (!fresh && !leftover) return;

  std::unique_ptr<ScreenImage> image(new (std::nothrow) ScreenImage);
  if (!image) return;  // tried again at the next check

  // A leftover is shown first; the message file waits for the next check.
  int error = 0;
  bool fromTaken = leftover || platform::Files().Rename(message, taken, &error);
  std::string bytes;
  if (!ReadFrom(fromTaken ? taken : message, 0, &bytes)) bytes.clear();

  SaveScreen(*image);
  state.showing = true;
  int row = DrawMessageBox(SplitTextLines(bytes));
  if (fromTaken) {
    if (!ReleaseTakenFile(static_cast<int64_t>(bytes.size()))) state.privateSettled = false;
  } else {
    (void)DeleteFile(message);  // when it stays, the same messages come again
  }

  ++row;
  GotoXY(1, row);
  OutText(FrameLine('\xC0', 34, "HiT ENTER", 33, '\xD9'));
  GotoXY(kScreenColumns, row);
  OutText("\a");

  const bool wasOpen = s.sessionOpen;
  s.sessionOpen = false;
  WaitForEnter();
  s.sessionOpen = wasOpen;
  state.showing = false;
  RepaintChanges(LiveScreen(), *image);
}

}  // namespace zyp

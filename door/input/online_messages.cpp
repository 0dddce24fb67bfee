// Incoming online messages. The message file is taken (renamed to a private
// name) once it is complete: no process holds it open for writing any more,
// or, where that cannot be told, it has been still for a while. A sender sees
// it gone (the message has arrived) at that moment, and anything appended
// afterwards starts a new file. The private file is a queue: each box shows
// the whole lines that fit and the rest waits there for the next box, bytes a
// sender that opened the file before the rename writes late included. It is
// deleted once everything in it has been shown and it is complete in its turn.
// Senders that lock (this door's, on any machine) append under a lock on the
// whole file; the take and the delete hold one too, so such a sender never
// writes into the private file, wherever its machine's caches stand.
#include "door/input/online_messages.h"

#include <algorithm>
#include <memory>
#include <new>

#include "common/text.h"
#include "door/input/key_input.h"
#include "door/input/node_watch.h"
#include "door/output/foreign_text.h"
#include "door/output/output.h"
#include "door/output/screen_repaint.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "door/session/node_exchange.h"
#include "door/session/shared_files.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr size_t kLineMax = 255;
// Bytes read for one box: more than its lines can take on the tallest screen.
constexpr size_t kBoxReadBytes = 16384;
// What the messages of one box may do: a few ^W pauses, one bell.
constexpr int kPausesPerBox = 3;
constexpr int kBellsPerBox = 1;
constexpr char kWaitForEnter = 1;  // ^A, the embedded code that waits for Enter
constexpr int kBorderColumns = 2;
// What is left unshown at the end goes back in blocks of this size.
constexpr size_t kReleaseBlock = 65536;

struct State {
  // The private file has been looked for once: a leftover from a run that
  // ended while showing is shown (from its start) before anything new.
  bool privateSettled = false;
  // A box is being shown: an embedded wait for Enter inside a message line
  // polls keys too, and must not open a second box over the first.
  bool showing = false;
  // This run holds the private file, and has shown this many of its bytes.
  bool holding = false;
  int64_t shown = 0;
  Stillness message;  // looks at the message file
  Stillness taken;    // looks at the private file
  // When the check should look again by itself (a file not complete yet, a
  // queue with more to show), in steady milliseconds; -1 when it need not.
  int64_t lookAgainMs = -1;
};
State state;

// The message file other nodes append to, and the private name it is moved to
// while this node shows it.
std::string MessageFileName() { return NodeFilePath(NodeFile::kMessages, Session().nodeNumber); }
std::string TakenMessageFileName() { return NodeFilePath(NodeFile::kTakenMessages, Session().nodeNumber); }

// When a file seen now counts as complete if nothing changes meanwhile.
int64_t CompleteByMs(const FileSighting& sighting, const Stillness& still) {
  return still.unchangedSinceMs + (sighting.look.writers == platform::Writers::kSome ? kHeldOpenMs : kStillMs);
}

// Up to `limit` bytes of a file from an offset; false when it cannot be opened.
bool ReadFrom(const std::string& name, int64_t offset, size_t limit, std::string* bytes) {
  platform::FileSystem& files = platform::Files();
  int error = 0;
  // Another node's file: a link in its place is refused, not shown.
  int handle = OpenHandle(name, platform::FileOpen::kReadOnly, Folder::kShared, &error);
  if (handle < 0) return false;
  bytes->assign(limit, '\0');
  size_t got = 0;
  if (!files.Seek(handle, offset, &error) || !files.Read(handle, bytes->data(), limit, &got, &error)) got = 0;
  files.Close(handle);
  bytes->resize(got);
  return true;
}

// Looks at a file now, with what the folder watch saw of it since the last
// look; false when it is not there.
bool Sight(const std::string& name, FileSighting* sighting) {
  sighting->atMs = platform::SteadyMs();
  sighting->closedByWriter = TakeClosedAfterWriting(name);
  return platform::Files().Look(name, &sighting->look);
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

// The row of the box's bottom frame at the lowest: above the last row of both
// screens, so that drawing the frame's last column scrolls neither.
int BottomFrameRow() {
  platform::TextWindow window = platform::Console().Window();
  int rows = std::min<int>(window.bottom - window.top + 1, Session().screenLength);
  return std::max(rows - 1, 3);
}

// Rows a message line takes in the box: its border, its glyphs, the border
// that closes it in column 80.
int RowsFor(int glyphs) { return (1 + glyphs) / kScreenColumns + 1; }

// A message line as the box shows it: its first ^A made a blank.
std::string BoxLine(std::string line) {
  if (size_t at = line.find(kWaitForEnter); at != std::string::npos) line[at] = ' ';
  return line;
}

// The lines that fit one box, and how many bytes of the file they take.
struct BoxContent {
  std::vector<std::string> lines;
  std::vector<int> limits;  // the glyphs each may show
  size_t consumed = 0;
};

BoxContent FitBox(std::string_view bytes, bool wholeFile) {
  BoxContent box;
  bool endOfText = false;
  std::vector<TextLine> lines = SplitTextLines(bytes, wholeFile, &endOfText);
  // A line longer than all that was read is one line (cut), so a box never stays empty.
  if (lines.empty() && !endOfText && bytes.size() >= kBoxReadBytes) {
    lines = SplitTextLines(bytes.substr(0, kLineMax), true, &endOfText);
    lines.front().end = bytes.size();
  }
  const int lastRow = BottomFrameRow() - 1;
  const int tallest = (lastRow - 1) * kScreenColumns - kBorderColumns;  // glyphs of a line that fills the box
  int row = 1;
  for (TextLine& line : lines) {
    if (line.text.empty() && row == 1) {  // empty lines before the first shown one are dropped
      box.consumed = line.end;
      continue;
    }
    std::string shown = BoxLine(std::move(line.text));
    int rows = RowsFor(ForeignWidth(shown, tallest));
    if (row + rows > lastRow && row > 1) return box;  // waits for the next box
    box.lines.push_back(std::move(shown));
    box.limits.push_back(tallest);
    box.consumed = line.end;
    row += std::min(rows, lastRow - row);
  }
  if (endOfText) box.consumed = std::string_view::npos;
  return box;
}

// Draws the box with its lines; returns the last row used.
int DrawMessageBox(const BoxContent& box) {
  ForeignAllowance allowance{kPausesPerBox, kBellsPerBox};
  int row = 1;
  GotoRowStart(1);
  OutText(FrameLine('\xDA', 31, "ONLINE MESSAGE", 31, '\xBF'));
  for (size_t i = 0; i < box.lines.size(); ++i) {
    ++row;
    GotoRowStart(row);
    OutText("@X08\xB3@X0F");
    int glyphs = OutForeign(box.lines[i], ForeignShow{.maxColumns = box.limits[i], .allowance = &allowance});
    int fill = kScreenColumns - platform::Console().WhereX();
    const std::string closing = std::string(fill > 0 ? fill : 0, ' ') + "@X08\xB3";
    // A plain caller's next row follows without a line end: after the last
    // column some terminals are on the next line already, others not yet.
    if (PlainCaller()) {
      OutText(closing);
    } else {
      OutLine(closing);
    }
    row += RowsFor(glyphs) - 1;
  }
  return row;
}

// Deletes a file under a lock for reading, which waits for senders that lock
// to finish, unless it has grown past `shown` bytes (a sender that opened it
// before it was taken, where its lock did not reach this machine's). False
// when it stays.
bool DeleteUnlessGrown(const std::string& name, int64_t shown) {
  platform::FileSystem& files = platform::Files();
  int error = 0;
  const int handle = OpenHandle(name, platform::FileOpen::kReadOnly, Folder::kShared, &error);
  if (handle < 0) return DeleteFile(name);
  bool deleted = false;
  {
    ScopedLock lock(handle, name, 0, 0, platform::LockMode::kReading);
    deleted = files.Size(handle) <= shown && DeleteFile(name);
  }
  files.Close(handle);
  return deleted;
}

// Takes the message file under the private name, under the lock senders
// append under: a sender that holds it next finds the name gone and writes
// into a new file. False when the file cannot be opened or renamed.
bool TakeMessageFile() {
  platform::FileSystem& files = platform::Files();
  const std::string name = MessageFileName();
  int error = 0;
  const int handle = OpenHandle(name, platform::FileOpen::kReadOnly, Folder::kShared, &error);
  if (handle < 0) return false;
  bool taken = false;
  {
    ScopedLock lock(handle, name, 0, 0, platform::LockMode::kReading);
    taken = files.Rename(name, TakenMessageFileName(), &error);
  }
  files.Close(handle);
  return taken;
}

// The private file once all of it is shown and no writer is left; false when
// it could not be deleted or has grown (tried again at the next check).
bool DropTakenFile() {
  if (!DeleteUnlessGrown(TakenMessageFileName(), state.shown)) return false;
  state.holding = false;
  state.taken = Stillness{};
  return true;
}

// One box of what the private file holds past what has been shown. False
// when nothing could be shown yet (only a line its writer has not ended).
bool ShowBox(int64_t fileSize, bool complete) {
  std::string bytes;
  if (!ReadFrom(TakenMessageFileName(), state.shown, kBoxReadBytes, &bytes)) return false;
  // Read up to the size seen and no further: a file that grew since has a writer.
  const bool wholeFile = complete && state.shown + static_cast<int64_t>(bytes.size()) == fileSize;
  BoxContent box = FitBox(bytes, wholeFile);
  const int64_t next = box.consumed == std::string_view::npos ? std::max(fileSize, state.shown + static_cast<int64_t>(bytes.size()))
                                                              : state.shown + static_cast<int64_t>(box.consumed);
  if (box.lines.empty()) {
    state.shown = next;  // only empty lines: nothing to show for them
    return false;
  }
  std::unique_ptr<ScreenImage> image(new (std::nothrow) ScreenImage);
  if (!image) return false;  // tried again at the next check

  DoorSession& s = Session();
  // Where the door was writing, and in which colour: it goes on there after
  // the box, whatever the removal of the box leaves the cursors at.
  const platform::LocalConsole& console = platform::Console();
  const int cursorColumn = console.WhereX(), cursorRow = console.WhereY();
  const uint8_t color = static_cast<uint8_t>(s.currentFg + 16 * s.currentBg);
  // A plain caller's box stays on its teletype: the line it interrupted (a
  // prompt, the text being typed) comes again under it.
  const PlainLine interrupted = PlainCaller() ? CurrentPlainLine() : PlainLine{};
  SaveScreen(*image);
  state.showing = true;
  state.shown = next;
  int row = DrawMessageBox(box) + 1;
  // Gone before Enter when all of it is shown.
  if (wholeFile && state.shown >= fileSize) (void)DropTakenFile();
  GotoRowStart(row);
  OutText(FrameLine('\xC0', 34, "HiT ENTER", 33, '\xD9'));
  GotoXY(kScreenColumns, row);
  OutText("\a");

  const bool wasOpen = s.sessionOpen;
  s.sessionOpen = false;
  WaitForEnter();
  s.sessionOpen = wasOpen;
  state.showing = false;
  if (PlainCaller()) {
    StartPlainLine();
    ResumePlainLine(interrupted);
  } else {
    RepaintChanges(LiveScreen(), *image);
    GotoXY(cursorColumn, cursorRow);
  }
  SetColor(color);
  return true;
}

// The private file: the next box of it, and its end once all of it is shown
// and it is complete. True while this check has no more to do (a box was
// shown, or the file is still held, so nothing newer is taken yet).
bool ServeTakenFile() {
  FileSighting sighting;
  if (!Sight(TakenMessageFileName(), &sighting)) {
    // Gone, or not a plain file this node can read (a link, say): nothing to
    // show. Something left under that name keeps new messages waiting.
    state.holding = false;
    state.taken = Stillness{};
    return false;
  }
  const bool complete = FileComplete(sighting, &state.taken);
  bool boxShown = false;
  if (sighting.look.size > state.shown) boxShown = ShowBox(sighting.look.size, complete);
  if (!state.holding) return boxShown;  // all of it shown and gone already
  // More may wait behind a box (looked at once), or a writer may still be at it.
  if (boxShown) {
    state.lookAgainMs = platform::SteadyMs();
  } else if (!complete) {
    state.lookAgainMs = CompleteByMs(sighting, state.taken);
  }
  // A sender that opened it before it was taken may still write.
  if (state.shown < sighting.look.size || !complete || !DropTakenFile()) return true;
  return boxShown;
}

}  // namespace

bool FileComplete(const FileSighting& sighting, Stillness* still) {
  const platform::FileLook& look = sighting.look;
  if (!still->seen || still->size != look.size || still->changeStamp != look.changeStamp) {
    *still = Stillness{true, look.size, look.changeStamp, sighting.atMs};
  }
  // The lease tells whether any writer is left; the watch sees a writer close,
  // which settles it only where the lease cannot tell (another owner's file):
  // with several writers, one that still writes is not left out.
  if (look.writers == platform::Writers::kNone) return true;
  if (sighting.closedByWriter && look.writers == platform::Writers::kUnknown) return true;
  const int64_t quietMs = sighting.atMs - still->unchangedSinceMs;
  return quietMs >= (look.writers == platform::Writers::kSome ? kHeldOpenMs : kStillMs);
}

std::vector<TextLine> SplitTextLines(std::string_view bytes, bool wholeFile, bool* endOfText) {
  std::vector<TextLine> lines;
  *endOfText = false;
  if (size_t end = bytes.find('\x1A'); end != std::string_view::npos) {
    bytes = bytes.substr(0, end);
    *endOfText = true;
    wholeFile = true;
  }
  size_t at = 0;
  while (at < bytes.size()) {
    size_t stop = bytes.find_first_of("\r\n", at);
    if (stop == std::string_view::npos) {
      if (!wholeFile) break;
      stop = bytes.size();
    }
    // A CR at the end of what was read may be the first half of CR LF.
    if (bytes[stop] == '\r' && stop + 1 == bytes.size() && !wholeFile) break;
    std::string text(bytes.substr(at, std::min(stop - at, kLineMax)));
    at = stop;
    if (at < bytes.size() && bytes[at] == '\r') ++at;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
    lines.push_back({std::move(text), at});
  }
  return lines;
}

void ResetOnlineMessages() { state = State{}; }

int64_t NextMessageLookMs() { return state.lookAgainMs; }

bool CheckOnlineMessage() {
  if (Session().localSession) ClearMessageNews();  // never shown there
  if (Session().localSession || state.showing) return false;
  ClearMessageNews();  // this look serves what the watch reported
  state.lookAgainMs = -1;
  if (!state.privateSettled) {
    state.privateSettled = true;
    state.holding = FileExists(TakenMessageFileName());
    state.shown = 0;
  }
  if (state.holding && ServeTakenFile()) return true;

  FileSighting sighting;
  if (!Sight(MessageFileName(), &sighting)) {
    state.message = Stillness{};
    return true;
  }
  if (!FileComplete(sighting, &state.message)) {
    state.lookAgainMs = CompleteByMs(sighting, state.message);
    return true;
  }
  if (!TakeMessageFile()) return true;
  // Under its new name the file is watched afresh: a writer that opened it
  // before the take gets the same time again to finish before it is deleted.
  state.holding = true;
  state.shown = 0;
  state.taken = Stillness{};
  state.message = Stillness{};
  (void)ServeTakenFile();
  return true;
}

void ReleaseTakenMessages() {
  if (!state.holding || state.shown == 0) return;  // nothing shown: it is shown first next time
  int64_t at = state.shown;
  for (std::string rest; ReadFrom(TakenMessageFileName(), at, kReleaseBlock, &rest) && !rest.empty();) {
    int error = 0;
    if (!AppendNodeFile(MessageFileName(), rest, &error)) return;  // the private file stays
    at += static_cast<int64_t>(rest.size());
  }
  (void)DeleteFile(TakenMessageFileName());
  state.holding = false;
}

}  // namespace zyp

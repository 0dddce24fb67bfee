// The user editor. The form is built once from the slot table below (labels,
// their columns and colours); values are written by direct cell writes, so a
// user's text shows as glyphs and never moves the cursor.
#include "door/console/user_editor.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/crc32.h"
#include "common/pc_keys.h"
#include "common/text.h"
#include "door/console/field_editors.h"
#include "door/console/status_line.h"
#include "door/output/output.h"
#include "door/output/prompts.h"
#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/file_access.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr int kFormRows = 25;
constexpr uint8_t kBlankAttr = 7;
constexpr uint8_t kValueAttr = 15;      // white on black
constexpr uint8_t kFlagEditAttr = 31;   // white on blue
constexpr uint8_t kHighlightBit = 0x10;
constexpr char kMarker = '\xF9';        // the dot after a label
constexpr char kFlagOn = '\xFB';        // check mark
constexpr char kFlagOff = '\xFA';       // middle dot
constexpr int kFlagMarkColumn = 58;
constexpr int kFlagLabelColumn = 60;
constexpr int kFlagHighlightEnd = 79;

// Reading stops at this many names, so a language number above 15 finds no name in the list and
// shows as blanks.
constexpr size_t kMaxLanguages = 15;
constexpr size_t kLanguageNameMax = 20;
// Serves both as the typing limit for a new password and as the width blanked afterwards, so
// neither the question nor the masked characters stay on the form.
constexpr int kPasswordWidth = 15;
constexpr char kPasswordMask = '*';
constexpr int16_t kMostMinutesTyped = 32767;

// The kind picks the display in ShowValue and the editor in EditSlot. Neither switch has a
// default, so a new kind needs a case in both, and in NumberWidth if it is a number that is not
// five wide.
enum class Kind : uint8_t {
  kText, kPassword, kByte, kWord, kLongInt, kFlagSet, kSex, kProtocol, kLanguage, kDateFormat, kDateTime,
  kTimeLeft, kFlag,
};

// One slot of the form: its number (which gives row and column), label, how
// it is edited, the user record field (a text's width, a date's length, a
// flag's bit in `size`).
struct Slot {
  // The numbering is the geometry: 1 to 23 are the left column, 34 to 48 the middle one (row +
  // 30), 61 to 66 and 68 to 83 the right one (row + 60). PlaceOf and MoveSlot both rely on it.
  int number;
  const char* label;
  Kind kind;
  size_t offset;
  int size;
};

using U = UserRecord;
// Numbers must stay unique, since FindSlot returns the first match, and labels must fit between
// their column's left edge and the dot. The gaps at 24 to 33, 49 to 60 and 67 are known to
// MoveSlot, so a slot added there needs changes in its walk too.
constexpr Slot kSlots[] = {
    {1, "Name", Kind::kText, U::kName, 35},
    {2, "Handle", Kind::kText, U::kHandle, 35},
    {3, "Location", Kind::kText, U::kLocation, 25},
    {4, "Password", Kind::kPassword, U::kPasswordCrc, 0},
    {5, "Level", Kind::kWord, U::kSecurity, 0},
    {6, "Home#", Kind::kText, U::kVoicePhone, 15},
    {7, "Data#", Kind::kText, U::kDataPhone, 15},
    {8, "A Flags", Kind::kFlagSet, U::kFlags + 0, 0},
    {9, "B Flags", Kind::kFlagSet, U::kFlags + 1, 0},
    {10, "C Flags", Kind::kFlagSet, U::kFlags + 2, 0},
    {11, "D Flags", Kind::kFlagSet, U::kFlags + 3, 0},
    {12, "Credit", Kind::kLongInt, U::kCredit, 0},
    {13, "Pending", Kind::kLongInt, U::kPending, 0},
    {14, "Group", Kind::kWord, U::kGroup, 0},
    {15, "Sex", Kind::kSex, U::kSex, 0},
    {16, "Protocol", Kind::kProtocol, U::kDefaultProtocol, 0},
    {17, "Language", Kind::kLanguage, U::kLanguage, 0},
    {18, "Date", Kind::kDateFormat, U::kDateFormat, 0},
    {19, "Fwd", Kind::kText, U::kForwardTo, 35},
    {20, "Org", Kind::kText, U::kOrganisation, 50},
    {21, "Ad1", Kind::kText, U::kAddress1, 50},
    {22, "Ad2", Kind::kText, U::kAddress2, 50},
    {23, "Ad3", Kind::kText, U::kAddress3, 50},
    {34, "Last time", Kind::kDateTime, U::kLastTime, 5},
    {35, "Last date", Kind::kDateTime, U::kLastDate, 8},
    {36, "1st date", Kind::kDateTime, U::kFirstDate, 8},
    {37, "Sub date", Kind::kDateTime, U::kSubDate, 8},
    {38, "Birthdate", Kind::kDateTime, U::kBirthDate, 8},
    {39, "Time left today", Kind::kTimeLeft, 0, 0},
    {40, "Number of calls", Kind::kLongInt, U::kCalls, 0},
    {41, "Screen length", Kind::kWord, U::kScreenLength, 0},
    {42, "Last pwd change", Kind::kByte, U::kLastPwdChange, 0},
    {43, "Last DOB check", Kind::kByte, U::kLastDobCheck, 0},
    {44, "Uploads", Kind::kLongInt, U::kUploads, 0},
    {45, "Downloads", Kind::kLongInt, U::kDownloads, 0},
    {46, "UploadsK", Kind::kLongInt, U::kUploadsK, 0},
    {47, "DownloadsK", Kind::kLongInt, U::kDownloadsK, 0},
    {48, "TodayK", Kind::kLongInt, U::kTodayK, 0},
    {61, "Messages posted", Kind::kWord, U::kMsgsPosted, 0},
    {62, "High msg read", Kind::kLongInt, U::kHighRead, 0},
    {63, "Last file area", Kind::kWord, U::kFileArea, 0},
    {64, "Last msg area", Kind::kWord, U::kMsgArea, 0},
    {65, "Last file group", Kind::kWord, U::kFileGroup, 0},
    {66, "Last msg group", Kind::kWord, U::kMsgGroup, 0},
    {68, "Deleted", Kind::kFlag, U::kAttribute, 0},
    {69, "Clear Screen", Kind::kFlag, U::kAttribute, 1},
    {70, "Page pausing", Kind::kFlag, U::kAttribute, 2},
    {71, "ANSI graphics", Kind::kFlag, U::kAttribute, 3},
    {72, "AVATAR graphics", Kind::kFlag, U::kAttribute2, 1},
    {73, "NO kill", Kind::kFlag, U::kAttribute, 4},
    {74, "Full screen editor", Kind::kFlag, U::kAttribute, 6},
    {75, "Full screen viewer", Kind::kFlag, U::kAttribute2, 2},
    {76, "Quiet mode", Kind::kFlag, U::kAttribute, 7},
    {77, "Hot keys", Kind::kFlag, U::kAttribute2, 0},
    {78, "Hidden", Kind::kFlag, U::kAttribute2, 3},
    {79, "Xfer priority", Kind::kFlag, U::kAttribute, 5},
    {80, "Page Priority", Kind::kFlag, U::kAttribute2, 4},
    {81, "No new echomail", Kind::kFlag, U::kAttribute2, 5},
    {82, "Guest", Kind::kFlag, U::kAttribute2, 6},
    {83, "Post bill", Kind::kFlag, U::kAttribute2, 7},
};

// Indexed directly by the record's sex value, and padded to one length so that each name covers
// the one before it.
const char* const kSexNames[] = {"Unknown", "Male   ", "Female "};
// The record counts formats from 1, so the name of format n is at index n - 1.
const char* const kDateFormatNames[] = {"DD-MM-YY ", "MM-DD-YY ", "YY-MM-DD ", "DD-Mmm-YY"};
// The order matters: LoadProtocolChoices passes each index to ProtocolAvailability, so entry i
// must match the i-th availability setting of the configuration.
const ProtocolChoice kBuiltInProtocols[] = {{"Xmodem", 'X'}, {"Xmodem/1K", '1'}, {"Xmodem/1K-g", 'Q'},
                                            {"Ymodem", 'Y'}, {"Ymodem-g", 'G'}, {"Zmodem", 'Z'}};

// Where a slot lies on the form.
struct Place {
  int row = 0;
  int labelStart = 0;      // first column of the label
  int highlightFrom = 0;   // the highlight's columns
  int highlightTo = 0;
  int marker = 0;          // column of the dot after the label; 0 for flags
  int value = 0;           // column of the value (the mark for flags)
};

// Turns a slot number into columns and a row. Slot 39 has row 9, its dot in column 41 and its
// value in 43; its 15-letter label starts at 41 - 1 - 15 = 25, just where the highlight begins. A
// longer label in that column would stick out to the left of the highlight.
Place PlaceOf(const Slot& slot) {
  Place p;
  const int n = slot.number;
  const int length = static_cast<int>(std::string_view(slot.label).size());
  if (n <= 23) {
    p.row = n;
    // Slots 19 to 23 have labels of three letters and texts of up to 50 characters, so their dot
    // sits further left: a 50-wide value from column 7 ends at 56, just clear of the flag marks in
    // column 58.
    p.marker = n <= 18 ? 10 : 5;
    p.highlightFrom = 1;
    p.value = n <= 18 ? 12 : 7;
  } else if (n <= 48) {
    p.row = n - 30;
    p.marker = 41;
    p.highlightFrom = 25;
    p.value = 43;
  } else if (n <= 66) {
    p.row = n - 60;
    p.marker = 70;
    p.highlightFrom = 54;
    p.value = 72;
  } else {
    p.row = n - 60;
    p.labelStart = kFlagLabelColumn;
    p.highlightFrom = kFlagLabelColumn;
    p.highlightTo = kFlagHighlightEnd;
    p.value = kFlagMarkColumn;
    // Flags leave early because their mark stands before the label: the label is left-aligned,
    // there is no dot, and the right-alignment below would work from a marker of 0.
    return p;
  }
  p.labelStart = p.marker - 1 - length;  // right-aligned, a blank before the dot
  p.highlightTo = p.marker;
  return p;
}

// Returns a pointer into the static table, valid for the whole run, or null for a number in one of
// the gaps.
const Slot* FindSlot(int number) {
  for (const Slot& slot : kSlots) {
    if (slot.number == number) return &slot;
  }
  return nullptr;
}

// What the editor loads when it opens.
struct Lists {
  std::vector<std::string> languages;
  std::vector<ProtocolChoice> protocols;
  // Set by ShowValue when it draws the protocol slot and read by StepChoice, so the values must be
  // drawn after each change of the record's key. It is empty when no choice has that key.
  std::optional<size_t> currentProtocol;  // the choice the record's key names
};

platform::LocalConsole& Screen() { return platform::Console(); }
// This is the session's live record, not a working copy: each edit takes effect at once, and
// leaving the editor undoes nothing.
UserRecord& User() { return Session().user; }

// Writes text into cells from a column, cut at the right edge.
void PutText(int column, int row, std::string_view text, uint8_t attr) {
  for (char c : text) {
    if (column > kScreenColumns) return;
    Screen().PutCell(column++, row, static_cast<uint8_t>(c), attr);
  }
}

// A value in white on black, with blanks up to the width of its field, so a
// shorter value leaves nothing of a longer one behind.
void PutValue(const Place& place, std::string text, int width) {
  // The size is compared as an int, and the subtraction is reached only when the text is shorter
  // than the field, so it cannot wrap round. Longer text is not cut here.
  if (static_cast<int>(text.size()) < width) text.append(static_cast<size_t>(width - text.size()), ' ');
  PutText(place.value, place.row, text, kValueAttr);
}

// The width the number editors give each kind of number.
int NumberWidth(Kind kind) {
  switch (kind) {
    case Kind::kByte: return 3;
    case Kind::kLongInt: return 8;
    default: return 5;
  }
}

// Draws one value from the record. Numbers outside a list, such as a date format of 0 or 5, show
// as blanks rather than index past the table. Drawing the protocol slot also updates
// lists.currentProtocol.
void ShowValue(const Slot& slot, Lists& lists) {
  const DoorSession& s = Session();
  const UserRecord& user = s.user;
  const Place place = PlaceOf(slot);
  switch (slot.kind) {
    case Kind::kText: PutValue(place, user.Str(slot.offset, static_cast<size_t>(slot.size)), slot.size); break;
    case Kind::kPassword: PutValue(place, "NOT ViSiBLE  ", kPasswordWidth); break;
    case Kind::kByte: PutValue(place, IntToText(user.Byte(slot.offset)), NumberWidth(slot.kind)); break;
    case Kind::kWord: PutValue(place, IntToText(user.Word(slot.offset)), NumberWidth(slot.kind)); break;
    case Kind::kLongInt: PutValue(place, LongToText(user.Long(slot.offset)), NumberWidth(slot.kind)); break;
    case Kind::kTimeLeft: PutValue(place, IntToText(s.minutesLeft), NumberWidth(slot.kind)); break;
    case Kind::kFlagSet: PutValue(place, FlagText(user.Byte(slot.offset)), 8); break;
    case Kind::kDateTime: PutValue(place, user.Str(slot.offset, static_cast<size_t>(slot.size)), slot.size); break;
    case Kind::kSex: {
      uint8_t sex = user.Sex();
      PutValue(place, sex < std::size(kSexNames) ? kSexNames[sex] : "", 7);
      break;
    }
    case Kind::kDateFormat: {
      uint8_t format = user.DateFormat();
      PutValue(place, format >= 1 && format <= 4 ? kDateFormatNames[format - 1] : "", 9);
      break;
    }
    case Kind::kLanguage: {
      uint8_t language = user.Language();
      std::string name;
      // Languages count from 1, so number 3 shows entry 2 of the list; 0 or a number past the end
      // leaves the name empty and the field blank.
      if (language >= 1 && language <= lists.languages.size()) name = lists.languages[language - 1].substr(0, 10);
      PutValue(place, name, 15);
      break;
    }
    case Kind::kProtocol: {
      // With two choices of the same key the last one counts.
      lists.currentProtocol.reset();
      for (size_t i = 0; i < lists.protocols.size(); ++i) {
        if (lists.protocols[i].key == user.DefaultProtocol()) lists.currentProtocol = i;
      }
      PutValue(place, lists.currentProtocol ? lists.protocols[*lists.currentProtocol].name : "", 15);
      break;
    }
    case Kind::kFlag: {
      // The slot's size is the bit number here: "Hidden" tests bit 3 of the second attribute byte.
      char mark = user.Bit(slot.offset, slot.size) ? kFlagOn : kFlagOff;
      PutText(place.value, place.row, std::string_view(&mark, 1), kValueAttr);
      break;
    }
  }
}

void ShowAllValues(Lists& lists) {
  for (const Slot& slot : kSlots) ShowValue(slot, lists);
}

// Changes only the background of cells already on the screen, so it needs the form drawn first. A
// white letter, 15, becomes 31 (white on blue) and goes back to 15; the letter colours survive
// because each attribute is read back first. Switching off clears the whole background, which
// suits the form's black cells.
void Highlight(const Slot& slot, bool on) {
  const Place place = PlaceOf(slot);
  platform::LocalConsole& screen = Screen();
  for (int c = place.highlightFrom; c <= place.highlightTo; ++c) {
    uint8_t attr = screen.AttrAt(c, place.row);
    attr = on ? static_cast<uint8_t>(attr | kHighlightBit) : static_cast<uint8_t>(attr & 0x0F);
    screen.PutCell(c, place.row, screen.CharAt(c, place.row), attr);
  }
}

// The four flag sets: X set, - clear, digits toggle, the cursor keys move.
void EditFlagSet(const Slot& slot) {
  const Place place = PlaceOf(slot);
  UserRecord& user = User();
  Highlight(slot, false);
  uint8_t flags = user.Byte(slot.offset);
  int pos = 1;
  for (;;) {
    // The wrap happens here, at the top of the loop, because each branch below may leave pos at 0
    // or 9, and a shift by pos - 1 needs it within 1 to 8.
    if (pos == 9) pos = 1;
    if (pos == 0) pos = 8;
    PutText(place.value, place.row, FlagText(flags), kFlagEditAttr);
    Screen().GotoXY(place.value + pos - 1, place.row);
    platform::BiosKey key = ReadLocalKey();
    if (key.ch == kEnter) {
      user.SetByte(slot.offset, flags);
      break;
    }
    if (key.ch == kEscape) break;
    auto toggle = [&flags](int bit) { flags = static_cast<uint8_t>(flags ^ (1u << bit)); };
    const char c = UpperChar(static_cast<char>(key.ch));
    // A character of 0 marks an extended key, for which only the scan code says what was pressed.
    if (key.ch == 0) {
      if (key.scan == kScanRight) ++pos;
      if (key.scan == kScanLeft) --pos;
    } else if (c >= '1' && c <= '8') {
      toggle(c - '1');
    } else if (c == 'X') {
      flags = static_cast<uint8_t>(flags | (1u << (pos - 1)));
      ++pos;
    } else if (c == '-') {
      flags = static_cast<uint8_t>(flags & ~(1u << (pos - 1)));
      ++pos;
    } else if (c == ' ') {
      toggle(pos - 1);
    }
  }
  Highlight(slot, true);
}

// A new password is asked for, typed masked, and only its checksum kept.
void EditPassword(const Place& place) {
  PutText(place.value, place.row, "New pw (y/n)?", kValueAttr);
  char answer = 0;
  while (answer != 'Y' && answer != 'N' && answer != static_cast<char>(kEscape)) {
    // The question is 13 characters long, so the cursor waits in the column right after it.
    Screen().GotoXY(place.value + 13, place.row);
    answer = UpperChar(static_cast<char>(ReadLocalKey().ch));
  }
  if (answer != 'Y') return;
  Screen().GotoXY(place.value, place.row);
  std::string password;
  (void)EditText(password, kPasswordWidth, CharRange(32, 255), kPasswordMask);
  if (!password.empty()) User().SetPasswordCrc(static_cast<int32_t>(NameCrc32(password)));
}

// A date or time field. An empty one is edited as an empty mask and stays
// empty unless something is typed; the field is only written when it changed.
void EditDateField(const Slot& slot) {
  UserRecord& user = User();
  const size_t length = static_cast<size_t>(slot.size);
  std::string text = user.Str(slot.offset, length);
  if (text.empty()) text = length <= 5 ? "  :  " : "  -  -  ";
  // The copy is taken after the mask is put in, so Enter on an untouched mask compares equal and
  // the record's field stays empty instead of receiving the mask.
  const std::string before = text;
  if (EditDateTime(text) == kEnter && text != before) user.SetStr(slot.offset, length, text);
}

// The caller's minutes today, carried into the free minutes as Ctrl-Up and
// Ctrl-Down do: a negative value counts as 0.
void EditTimeLeft() {
  DoorSession& s = Session();
  // The session's minutes can exceed what the number editor's signed 16-bit value holds, so the
  // starting value is capped: 40000 is offered as 32767.
  const int16_t shown = static_cast<int16_t>(std::min<int>(s.minutesLeft, kMostMinutesTyped));
  int16_t typed = shown;
  EditInteger(typed);
  // Compared with the capped value, not the real one, so passing over a count of 40000 without a
  // change does not cut it to 32767.
  if (typed == shown) return;
  const int newLeft = std::max<int>(typed, 0);
  // The free minutes move by the same amount as the minutes left: with 60 left and 10 free, typing
  // 90 gives 10 - (60 - 90) = 40 free. The sum is done in 32 bits, then clamped to the signed
  // 16-bit field.
  const int32_t free = int32_t{s.freeMinutes} - (int32_t{s.minutesLeft} - newLeft);
  s.freeMinutes = static_cast<int16_t>(std::clamp<int32_t>(free, INT16_MIN, INT16_MAX));
  s.minutesLeft = static_cast<uint16_t>(newLeft);
}

// Moves a choice to its next value and wraps at the end. A value out of range restarts the cycle,
// so sex 7 becomes 0 and date format 9 becomes 1. Only the record changes here; the caller
// redraws.
void StepChoice(const Slot& slot, Lists& lists) {
  UserRecord& user = User();
  switch (slot.kind) {
    case Kind::kSex: user.SetSex(user.Sex() >= 2 ? 0 : static_cast<uint8_t>(user.Sex() + 1)); break;
    case Kind::kDateFormat: {
      uint8_t format = user.DateFormat();
      user.SetDateFormat(format >= 1 && format <= 3 ? static_cast<uint8_t>(format + 1) : 1);
      break;
    }
    case Kind::kLanguage: {
      // Without any named language the number stays as it is.
      const size_t count = lists.languages.size();
      if (count == 0) break;
      uint8_t language = user.Language();
      user.SetLanguage(language >= 1 && language < count ? static_cast<uint8_t>(language + 1) : 1);
      break;
    }
    case Kind::kProtocol: {
      // The modulo is never by zero, since LoadProtocolChoices always adds "none". A key that
      // matches no choice starts at the first one.
      size_t next = lists.currentProtocol ? (*lists.currentProtocol + 1) % lists.protocols.size() : 0;
      user.SetDefaultProtocol(lists.protocols[next].key);
      break;
    }
    default: break;
  }
}

// Runs the editor that fits the slot's kind. The colour and cursor are set first because the text,
// number and date editors are given neither a position nor a colour.
void EditSlot(const Slot& slot, Lists& lists) {
  UserRecord& user = User();
  const Place place = PlaceOf(slot);
  Screen().SetAttr(kValueAttr);
  Screen().GotoXY(place.value, place.row);
  switch (slot.kind) {
    case Kind::kText: {
      const size_t width = static_cast<size_t>(slot.size);
      std::string text = user.Str(slot.offset, width);
      const std::string before = text;
      (void)EditText(text, slot.size, CharRange(32, 255));
      // The text is written back only when it differs, so merely passing through a field leaves
      // its bytes in the record untouched.
      if (text != before) user.SetStr(slot.offset, width, text);
      break;
    }
    case Kind::kPassword: EditPassword(place); break;
    case Kind::kByte: {
      uint8_t value = user.Byte(slot.offset);
      EditByte(value);
      user.SetByte(slot.offset, value);
      break;
    }
    case Kind::kWord: {
      uint16_t value = user.Word(slot.offset);
      EditWord(value);
      user.SetWord(slot.offset, value);
      break;
    }
    case Kind::kLongInt: {
      int32_t value = user.Long(slot.offset);
      EditLongInt(value);
      user.SetLong(slot.offset, value);
      break;
    }
    case Kind::kFlagSet: EditFlagSet(slot); break;
    case Kind::kDateTime: EditDateField(slot); break;
    case Kind::kTimeLeft: EditTimeLeft(); break;
    case Kind::kFlag: user.SetBit(slot.offset, slot.size, !user.Bit(slot.offset, slot.size)); break;
    case Kind::kSex:
    case Kind::kProtocol:
    case Kind::kLanguage:
    case Kind::kDateFormat: StepChoice(slot, lists); break;
  }
}

// Draws all values, then walks and edits until Esc. Enter edits or steps the current slot; the
// space bar does so only for flags. After an edit the whole form is redrawn, which also clears
// what an editor left in its field and refreshes the current protocol for StepChoice.
void EditLoop(Lists& lists) {
  DoorSession& s = Session();
  platform::LocalConsole& screen = Screen();
  ShowAllValues(lists);
  const Slot* current = FindSlot(1);
  Highlight(*current, true);
  for (;;) {
    screen.GotoXY(1, screen.Rows() - 2);
    const platform::BiosKey key = ReadLocalKey();
    if (key.ch == kEscape) return;
    if (key.ch == kEnter || (key.ch == ' ' && current->kind == Kind::kFlag)) {
      EditSlot(*current, lists);
      // The caller's terminal follows the record's graphics flags at once.
      s.ansiMode = s.user.AnsiGraphics();
      s.avatarMode = s.user.AvatarGraphics();
      // Plain mode holds only when both graphics flags are off, so it must be worked out after the
      // two lines above.
      s.plainMode = !s.ansiMode && !s.avatarMode;
      ShowAllValues(lists);
      DrawStatusLine();
    } else if (key.ch == 0) {
      const Slot* next = FindSlot(MoveSlot(current->number, key.scan));
      // A key that is not a cursor key gives back the same number, hence the same slot, and
      // nothing is redrawn.
      if (next != nullptr && next != current) {
        Highlight(*current, false);
        Highlight(*next, true);
        current = next;
      }
    }
  }
}

// The local screen, cursor, colour and window as they were, so they can be put back.
struct LocalView {
  ScreenImage cells;
  platform::TextWindow window;
  int x = 1, y = 1;
  uint8_t attr = 7;
};

LocalView TakeLocalView() {
  platform::LocalConsole& screen = Screen();
  LocalView view;
  screen.ReadScreen(view.cells);
  view.window = screen.Window();
  view.x = screen.WhereX();
  view.y = screen.WhereY();
  view.attr = screen.Attr();
  return view;
}

// Only cells that differ are written, which keeps the redraw small. The window goes back before
// the cursor, because the saved position counts from the window's corner.
void PutBackLocalView(const LocalView& view) {
  platform::LocalConsole& screen = Screen();
  for (int r = 1; r <= screen.Rows(); ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (screen.CharAt(c, r) != view.cells.Char(c, r) || screen.AttrAt(c, r) != view.cells.Attr(c, r)) {
        screen.PutCell(c, r, view.cells.Char(c, r), view.cells.Attr(c, r));
      }
    }
  }
  screen.SetWindow(view.window.left, view.window.top, view.window.right, view.window.bottom);
  screen.GotoXY(view.x, view.y);
  screen.SetAttr(view.attr);
}

}  // namespace

bool SlotExists(int slot) { return FindSlot(slot) != nullptr; }

// Up and down follow the numbers through all columns; left and right change by 30 to stay on the
// row and move to a neighbouring row at the outer edges. The result is always an existing slot
// when n is one, and any other scan code returns n unchanged.
int MoveSlot(int n, uint8_t scan) {
  const bool up = scan == kScanUp;
  const bool down = scan == kScanDown;
  if (up) {
    --n;
  } else if (down) {
    ++n;
  } else if (scan == kScanLeft) {
    // From the left column the walk wraps to the right one, a row higher: slot 2 goes to 61 in row
    // 1, and slot 1 to the very last, 83.
    n = n >= 30 ? n - 30 : n <= 1 ? 83 : n + 59;
    // Skips a missing middle or right slot: from 61, 31 does not exist, so it lands on 1; from 8,
    // 67 does not exist, so it lands on 37.
    if (!SlotExists(n)) n -= 30;
  } else if (scan == kScanRight) {
    // The mirror of the left key: 4 goes to 34, 34 to 64, and from the right column 61 goes on to
    // 2, a row lower.
    n = n <= 60 ? n + 30 : n >= 83 ? 1 : n - 59;
    if (!SlotExists(n)) n += 30;
    // Reached from slot 37 only: row 7 has nothing in the right column, so 67 fails, 97 is past
    // the end, and 97 - 89 = 8 starts the next row.
    if (n > 90) n -= 89;
  } else {
    return n;
  }
  // The gaps between the columns, and the ends of the walk.
  if (n == 0) return 83;
  if (n == 84) return 1;
  if (n == 24) return 34;
  // Leaving a column at the bottom enters the next one at its top, here from 48 to 61; the line
  // for 60 is the way back up.
  if (n == 49 && down) return 61;
  if (n == 60) return 48;
  if (n == 33 && up) return 23;
  if (n == 67 && up) return 66;
  if (n == 67 && down) return 68;
  return n;
}

// Builds the static part only, in memory and without touching the screen. Flags start with the
// "off" mark, and ShowAllValues then puts the real marks and values over it.
ScreenImage UserEditorForm() {
  ScreenImage form;
  for (int r = 1; r <= kFormRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) form.Set(c, r, ' ', kBlankAttr);
  }
  for (const Slot& slot : kSlots) {
    const Place place = PlaceOf(slot);
    // In each word: the first letter white, the second light cyan, the rest cyan.
    int inWord = 0;
    int column = place.labelStart;
    for (const char* p = slot.label; *p != '\0'; ++p, ++column) {
      if (*p == ' ') {
        // A blank starts a new word, so in "A Flags" both A and F are white, l is light cyan and
        // "ags" is cyan.
        inWord = 0;
        continue;
      }
      form.Set(column, place.row, static_cast<uint8_t>(*p), inWord == 0 ? 15 : inWord == 1 ? 11 : 3);
      ++inWord;
    }
    if (slot.kind == Kind::kFlag) form.Set(kFlagMarkColumn, place.row, static_cast<uint8_t>(kFlagOff), kValueAttr);
    else form.Set(place.marker, place.row, static_cast<uint8_t>(kMarker), kValueAttr);
  }
  return form;
}

// Collects names in file order, passing over records with an empty one. When the file cannot be
// opened, the list holds a single notice cut to 20 characters in place of a name.
std::vector<std::string> LoadLanguageNames() {
  std::vector<std::string> names;
  DosFile file;
  if (!OpenFile(file, Session().raPath + kLanguageRa, LanguageRecord::kSize, kOpenReadOnly)) {
    constexpr std::string_view kMissing = "LANGUAGE.RA NOT FOUND!";
    names.emplace_back(kMissing.substr(0, kLanguageNameMax));
    return names;
  }
  LanguageRecord record;
  // The count is tested before the read, so no further record is read once the list is full.
  while (names.size() < kMaxLanguages && file.ReadOne(record.data())) {
    if (!record.Name().empty()) names.push_back(record.Name());
  }
  return names;
}

// Lists the protocols in the order StepChoice walks them: built-in ones, then active external
// ones, then "none" with key 0.
std::vector<ProtocolChoice> LoadProtocolChoices() {
  const DoorSession& s = Session();
  std::vector<ProtocolChoice> choices;
  for (size_t i = 0; i < std::size(kBuiltInProtocols); ++i) {
    const uint8_t offered = s.config.ProtocolAvailability(static_cast<int>(i));
    // Setting 1 offers the protocol to everyone, setting 2 only on an error-free connection; other
    // values leave it out.
    if (offered == 1 || (offered == 2 && s.exitInfo.ErrorFreeConnect() != 0)) choices.push_back(kBuiltInProtocols[i]);
  }
  const std::string name = s.raPath + kProtocolRa;
  if (FileExists(name)) {
    // The first fifteen records as one block; a shorter file counts as empty.
    std::vector<uint8_t> block(static_cast<size_t>(kProtocolRecordCount) * ProtocolRecord::kSize);
    (void)ReadFirstRecord(name, block.data(), static_cast<uint16_t>(block.size()));
    for (int i = 0; i < kProtocolRecordCount; ++i) {
      ProtocolRecord record;
      std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(i * ProtocolRecord::kSize), ProtocolRecord::kSize,
                  record.bytes.begin());
      if (record.ProtocolStatus() == 1) choices.push_back({record.Name(), record.Key()});
    }
  }
  // Nothing gives way: with six built-in and fifteen active records "none" is the 22nd.
  choices.push_back({"none", 0});
  return choices;
}

// Shows the form on the local screen, runs the edit loop, then puts the earlier screen back. A
// remote caller gets just one line of text meanwhile.
void EditUser() {
  DoorSession& s = Session();
  platform::LocalConsole& screen = Screen();
  if (s.remoteLink) {
    // All the caller sees of the editor: one line at the bottom of the screen.
    GotoXY(1, s.screenLength);
    const platform::TextWindow window = screen.Window();
    // When the local window ends above the caller's last line, the local cursor goes to the
    // window's own bottom row, counted from the window's top.
    if (window.bottom < s.screenLength) screen.GotoXY(1, window.bottom - window.top + 1);
    s.currentFg = 0;
    SetColor(15);
    OutText(GetPrompt(72));
    ClearToEol();
  }
  // Taken after the caller's line is out, so the screen put back at the end includes that line, as
  // the caller's does.
  const LocalView callerView = TakeLocalView();

  Lists lists{LoadLanguageNames(), LoadProtocolChoices(), std::nullopt};
  // The form keeps clear of the status line's rows.
  screen.SetWindow(1, 1, kScreenColumns, screen.Rows() - 2);
  screen.SetAttr(static_cast<uint8_t>(screen.Attr() & 0x0F));
  // The window is set before clearing so that the clear stops above the last two rows, and the
  // background is dropped from the colour first.
  screen.ClearWindow();
  screen.WriteScreen25(UserEditorForm());
  // Must follow the form: that is 25 rows high with blank rows at the bottom, which on a 25-row
  // screen cover the status line.
  DrawStatusLine();

  EditLoop(lists);

  // The screen length may have been edited in slot 41, so the session's copy is worked out again
  // from the record.
  s.screenLength = CallerScreenLength(s.user);
  // This screen shows again what the caller's shows; a full repaint may follow.
  PutBackLocalView(callerView);
  // The saved picture holds the status line as it was before editing, so it is drawn afresh with
  // the current values.
  DrawStatusLine();
}

}  // namespace zyp

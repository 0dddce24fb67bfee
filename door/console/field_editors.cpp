// Field editors of the sysop's forms.
#include "door/console/field_editors.h"

#include <algorithm>
#include <optional>

#include "common/pc_keys.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr char kFill = '\xB1';  // the free part of a field while it is edited

struct State {
  bool overwriteMode = false;
};
State state;

platform::LocalConsole& Screen() { return platform::Console(); }

void SetShapeForMode() {
  Screen().SetCursorShape(state.overwriteMode ? platform::CursorShape::kBlock : platform::CursorShape::kUnderline);
}

// Writes text at the cursor, each byte as its glyph in a cell of its own: a
// record's text may hold control bytes, and they must not act on the screen.
// The cursor ends behind the text, at most on the window's last column.
void WriteGlyphs(std::string_view text) {
  platform::LocalConsole& screen = Screen();
  const platform::TextWindow window = screen.Window();
  const int width = window.right - window.left + 1;
  int x = screen.WhereX();
  const int y = screen.WhereY();
  for (char c : text) {
    if (x > width) break;
    screen.PutCell(window.left + x - 1, window.top + y - 1, static_cast<uint8_t>(c), screen.Attr());
    ++x;
  }
  screen.GotoXY(std::min(x, width), y);
}

// Writes text at a column of the field's row, leaving the cursor behind it.
void WriteAt(int column, int row, std::string_view text) {
  Screen().GotoXY(column, row);
  WriteGlyphs(text);
}

// A whole number: an optional minus sign and at least one digit, nothing else.
std::optional<int64_t> ParseNumber(std::string_view text) {
  size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  if (at == text.size() || text.size() - at > 18) return std::nullopt;
  int64_t value = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return at == 1 ? -value : value;
}

// Edits the decimal text of a number; empty when the result is not a number.
std::optional<int64_t> EditNumberText(int64_t value, int width, const CharSet& allowed, int* column, int* row) {
  *column = Screen().WhereX();
  *row = Screen().WhereY();
  std::string text = LongToText(value);
  (void)EditText(text, width, allowed);
  return ParseNumber(text);
}

// Shows the stored value in the field with blanks up to its width.
void ShowStoredNumber(int column, int row, int64_t value, int width) {
  std::string text = LongToText(value);
  WriteAt(column, row, text);
  if (static_cast<int>(text.size()) < width) WriteGlyphs(std::string(width - text.size(), ' '));
  Screen().GotoXY(column + static_cast<int>(text.size()), row);
}

CharSet Digits() { return CharRange('0', '9'); }

// Date and time editor helpers: separators met when moving left and right.
bool LeftSeparator(char c) { return c == '-' || c == '.' || c == ':'; }
bool RightSeparator(char c) { return c == ',' || c == '-' || c == ':'; }

// Every character as it is, blanks and NUL bytes as the fill character.
void ShowMasked(int column, int row, const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    if (c == ' ' || c == '\0') c = kFill;
  }
  WriteAt(column, row, shown);
}

// The two-digit part at `index` (0-based): one digit next to a blank gets a leading zero.
void TidyPart(std::string& text, size_t index) {
  if (index + 1 >= text.size()) return;
  char& a = text[index];
  char& b = text[index + 1];
  bool aDigit = a >= '0' && a <= '9';
  bool bDigit = b >= '0' && b <= '9';
  if (aDigit && b == ' ') {
    b = a;
    a = '0';
  } else if (a == ' ' && bDigit) {
    a = '0';
  }
}

int PartValue(const std::string& text, size_t index) {
  if (index >= text.size()) return 0;
  std::optional<int64_t> n = ParseNumber(text.substr(index, 2));
  return n && *n >= 0 ? static_cast<int>(*n) : 0;
}

// Checks (and tidies) a date or time; 0 when valid, else the position of the
// first part to correct (4 middle, 1 first, 7 year).
int CheckDateTime(std::string& text) {
  const bool isTime = text.size() <= 5;
  for (size_t part = 0; part < (isTime ? 2u : 3u); ++part) TidyPart(text, part * 3);
  int first = PartValue(text, 0);
  int middle = PartValue(text, 3);
  bool badFirst = first == 0;
  bool badMiddle = middle == 0;
  bool valid;
  if (isTime) {
    valid = first < 24 && middle < 60;
    badFirst = badFirst || first > 23;
    badMiddle = badMiddle || middle > 59;
  } else {
    int year = PartValue(text, 6);
    if (year == 0) {
      if (first == 0 && middle == 0) badFirst = badMiddle = false;
      else year = 100;
    }
    if (year != 0) {
      if (middle == 0) middle = 61;
      if (first == 0) first = 25;
    }
    valid = middle <= 31 && first <= 12 && year <= 99;
    badMiddle = badMiddle || middle > 31;
    badFirst = badFirst || first > 12;
  }
  if (valid) return 0;
  if (badMiddle) return 4;
  if (badFirst) return 1;
  return 7;
}

}  // namespace

platform::BiosKey ReadLocalKey() {
  platform::LocalKeyboard& keyboard = platform::Keyboard();
  while (!keyboard.KeyWaiting()) {
    // No sysop will press a key any more: leave the form as Esc does, so the
    // session's own checks (carrier, time) come round again.
    if (keyboard.Gone()) return platform::BiosKey{kEscape, kScanEscape};
    // Caller bytes pending must not wake this wait: nothing here reads them.
    platform::ReleaseTimeSlice(platform::WaitFor::kLocalKeyboard);
  }
  platform::BiosKey key = keyboard.ReadKey();
  if (key.ch == 0xE0 && key.scan != 0) key.ch = 0;
  return key;
}

bool OverwriteMode() { return state.overwriteMode; }
void ResetFieldEditors() { state = State{}; }

uint8_t EditText(std::string& text, int width, const CharSet& allowed, char mask) {
  width = std::clamp(width, 1, 255);
  if (static_cast<int>(text.size()) > width) text.resize(width);
  SetShapeForMode();
  const int column = Screen().WhereX();
  const int row = Screen().WhereY();
  const std::string original = text;
  int pos = static_cast<int>(text.size()) + 1;
  auto length = [&] { return static_cast<int>(text.size()); };
  // What a part of the text shows as: itself, or the mask character.
  auto shown = [mask](std::string part) {
    if (mask != '\0') std::fill(part.begin(), part.end(), mask);
    return part;
  };
  auto finish = [&](uint8_t key) {
    WriteAt(column, row, shown(text));
    WriteGlyphs(std::string(width - length(), ' '));
    return key;
  };

  WriteAt(column, row, shown(text));
  WriteGlyphs(std::string(width - length(), kFill));
  for (;;) {
    Screen().GotoXY(column + pos - 1, row);
    platform::BiosKey key = ReadLocalKey();
    if (key.ch == kEnter) return finish(kEnter);
    if (key.ch == kEscape) {
      text = original;
      return finish(kEscape);
    }
    if (key.ch == kBackspace) {
      if (pos > 1) {
        text.erase(static_cast<size_t>(pos - 2), 1);
        --pos;
        WriteAt(column + pos - 1, row, shown(text.substr(static_cast<size_t>(pos - 1))) + kFill);
      }
      continue;
    }
    if (key.ch == 0) {
      switch (key.scan) {
        case kScanDelete:
          if (pos <= width && pos <= length()) {
            text.erase(static_cast<size_t>(pos - 1), 1);
            WriteAt(column + pos - 1, row, shown(text.substr(static_cast<size_t>(pos - 1))) + kFill);
          }
          break;
        case kScanLeft: pos = std::max(1, pos - 1); break;
        case kScanRight: pos = std::min({pos + 1, length() + 1, width + 1}); break;
        case kScanHome: pos = 1; break;
        case kScanEnd: pos = length() + 1; break;
        case kScanInsert:
          state.overwriteMode = !state.overwriteMode;
          SetShapeForMode();
          break;
        default: break;
      }
      continue;
    }
    if (!allowed.test(key.ch) || pos > width) continue;
    const char c = static_cast<char>(key.ch);
    if (pos == length() + 1) {
      text.push_back(c);
      WriteGlyphs(shown(std::string(1, c)));
      ++pos;
      continue;
    }
    if (state.overwriteMode) {
      text[static_cast<size_t>(pos - 1)] = c;
    } else if (length() < width) {
      text.insert(text.begin() + (pos - 1), c);
    } else {
      continue;  // full: only overwrite can change it
    }
    WriteAt(column + pos - 1, row, shown(text.substr(static_cast<size_t>(pos - 1))));
    ++pos;
  }
}

uint8_t EditDateTime(std::string& text) {
  Screen().SetAttr(15);
  Screen().SetCursorShape(platform::CursorShape::kUnderline);
  const int column = Screen().WhereX();
  const int row = Screen().WhereY();
  const std::string original = text;
  const int length = static_cast<int>(text.size());
  int pos = 1;
  auto at = [&](int p) -> char& { return text[static_cast<size_t>(p - 1)]; };
  auto stepRight = [&] {
    ++pos;
    if (pos <= length && RightSeparator(at(pos))) ++pos;
    pos = std::min(pos, length + 1);
  };

  ShowMasked(column, row, text);
  for (;;) {
    Screen().GotoXY(column + pos - 1, row);
    platform::BiosKey key = ReadLocalKey();
    if (key.ch == kEscape) {
      text = original;
      WriteAt(column, row, text);
      return kEscape;
    }
    if (key.ch == kEnter) {
      int bad = CheckDateTime(text);
      if (bad == 0) {
        WriteAt(column, row, text);
        return kEnter;
      }
      pos = std::min(bad, length + 1);
      ShowMasked(column, row, text);
      continue;
    }
    if ((key.ch == ' ' || (key.ch >= '0' && key.ch <= '9')) && pos <= length) {
      at(pos) = static_cast<char>(key.ch);
      stepRight();
    } else if (key.ch == kBackspace && pos > 1) {
      if (LeftSeparator(at(pos - 1))) {
        pos = std::max(1, pos - 2);
        at(pos) = ' ';
      } else {
        at(pos - 1) = pos <= length ? at(pos) : ' ';
        if (pos <= length) at(pos) = ' ';
        --pos;
      }
    } else if (key.ch == 0 && key.scan == kScanDelete) {
      if (pos < length && !RightSeparator(at(pos + 1))) {
        at(pos) = at(pos + 1);
        at(pos + 1) = ' ';
      } else if (pos <= length) {
        at(pos) = ' ';
      }
    } else if (key.ch == 0 && key.scan == kScanLeft) {
      pos = std::max(1, pos - 1);
      if (pos > 1 && LeftSeparator(at(pos))) --pos;
    } else if (key.ch == 0 && key.scan == kScanRight) {
      stepRight();
    } else if (key.ch == 0 && key.scan == kScanHome) {
      pos = 1;
    } else if (key.ch == 0 && key.scan == kScanEnd) {
      pos = length + 1;
    } else {
      continue;
    }
    ShowMasked(column, row, text);
  }
}

void EditByte(uint8_t& value) {
  int column = 0, row = 0;
  std::optional<int64_t> n = EditNumberText(value, 3, Digits(), &column, &row);
  if (!n) {
    value = 0;
    return;
  }
  value = static_cast<uint8_t>(std::min<int64_t>(*n, 255));
  ShowStoredNumber(column, row, value, 3);
}

void EditWord(uint16_t& value) {
  int column = 0, row = 0;
  std::optional<int64_t> n = EditNumberText(value, 5, Digits(), &column, &row);
  if (!n) {
    value = 0;
    return;
  }
  value = static_cast<uint16_t>(std::min<int64_t>(*n, 65535));
  ShowStoredNumber(column, row, value, 5);
}

void EditInteger(int16_t& value) {
  const CharSet allowed = Digits() | CharsOf("-");
  int64_t start = value;
  for (;;) {
    int column = 0, row = 0;
    std::optional<int64_t> n = EditNumberText(start, 5, allowed, &column, &row);
    if (n) {
      value = static_cast<int16_t>(std::clamp<int64_t>(*n, -32768, 32767));
      ShowStoredNumber(column, row, value, 5);
      return;
    }
    value = 0;
    start = 0;
    Screen().GotoXY(column, row);
    platform::Beep(platform::kBeepHertz, platform::Retraces(10));
  }
}

void EditLongInt(int32_t& value) {
  int column = 0, row = 0;
  std::optional<int64_t> n = EditNumberText(value, 8, Digits(), &column, &row);
  if (!n) {
    value = 0;
    return;
  }
  value = static_cast<int32_t>(std::clamp<int64_t>(*n, INT32_MIN, INT32_MAX));
  ShowStoredNumber(column, row, value, 8);
}

}  // namespace zyp

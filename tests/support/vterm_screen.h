// A terminal emulator for tests: libvterm fed with what the door sends, read back
// as PC text cells (code page 437 character, PC colours), and compared with the
// door's own screen image cell by cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/screen_image.h"

namespace zyp::test {

enum class VtermMode : uint8_t {
  // A BBS caller's terminal: every byte is a code page 437 character; only BEL,
  // BS, TAB, LF, CR and ESC act as controls, FF clears the screen, ESC [2J
  // also homes the cursor, and the other control bytes show their glyphs.
  kCallerCp437,
  // The sysop's terminal: UTF-8 text and ANSI sequences, with an alternate
  // screen, so what stays visible after a program leaves it is the main screen.
  kUtf8,
};

// One cell as a PC text screen would hold it.
struct VtermCell {
  uint8_t ch = ' ';           // code page 437 byte; '?' for a glyph outside the code page
  char32_t codePoint = U' ';  // what the emulator holds
  uint8_t fg = 7;             // PC colour 0-15
  uint8_t bg = 0;             // PC colour 0-15 (8-15 when the terminal was sent a bright background)
  bool bold = false;
  bool blink = false;
  // The PC attribute byte: a bright background or blink sets bit 7.
  uint8_t Attr() const {
    return static_cast<uint8_t>((fg & 15) | ((bg & 7) << 4) | ((blink || bg > 7) ? 0x80 : 0));
  }
};

class VtermScreen {
 public:
  explicit VtermScreen(VtermMode mode, int columns = 80, int rows = 25);
  ~VtermScreen();
  VtermScreen(VtermScreen&&) noexcept;
  VtermScreen& operator=(VtermScreen&&) noexcept;

  // Feeds bytes as the terminal receives them.
  void Feed(std::string_view bytes);

  int Columns() const;
  int Rows() const;
  // The terminal's window changes size (what a resize of the terminal does).
  void Resize(int columns, int rows);
  // Cell (column, row), both from 1.
  VtermCell Cell(int column, int row) const;
  // The code page 437 characters of a row, `Columns()` bytes.
  std::string RowText(int row) const;
  // Every row with trailing blanks cut, joined by "\n".
  std::string Text() const;
  // Position (column, row) of the first occurrence of text on one row; (0, 0) when absent.
  std::pair<int, int> Find(std::string_view text) const;
  bool Contains(std::string_view text) const { return Find(text).first != 0; }
  // Cursor (column, row), both from 1.
  std::pair<int, int> CursorPos() const;
  // Bells rung so far.
  int Bells() const;
  // Bytes the terminal answered to queries (cursor position reports and the
  // like) since the last call.
  std::string TakeReplies();

 private:
  // The emulator lives on the heap, where libvterm's callbacks find it after a move.
  struct Emulator;
  std::unique_ptr<Emulator> emulator_;
};

// The emulator's cells as a screen image, to compare another screen with.
ScreenImage ImageOf(const VtermScreen& screen);

// How a comparison of the emulator with a screen image treats known differences.
struct CompareOptions {
  int rows = 25;                  // rows 1..rows are compared
  bool compareColors = true;
  bool skipBottomRight = false;   // the cell the door cannot write without scrolling the caller's screen
  bool blankColorsEqual = true;   // two blanks with the same background match whatever their foreground
  std::vector<std::pair<int, int>> skipCells;  // (column, row) left out
  int maxReported = 8;            // differences listed before the report stops
};

// The emulator's cells as a screen image, to compare another terminal with.
ScreenImage ImageOf(const VtermScreen& screen);

// Empty when the emulator shows the image; else the first differences, one a line:
// "(col,row): screen 'A' 07 image 'B' 1F".
std::string CompareWithImage(const VtermScreen& screen, const ScreenImage& image, const CompareOptions& options = {});

}  // namespace zyp::test

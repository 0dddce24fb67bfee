// The local console's cell store: window, cursor, attribute, writing and scrolling.
#include "platform/console.h"

#include <algorithm>

namespace zyp::platform {

// Keeps the screen as character and attribute cells and moves a cursor through a text window on
// it. Window and cursor are both held in screen coordinates, and SetWindow, GotoXY and WriteChar
// keep the cursor inside the window, so writing needs no bounds check of its own. Changes to cells
// or cursor end in Touch, whose version count tells a presenter to draw again.
LocalConsole::LocalConsole(int rows) { SetRows(rows); }

void LocalConsole::SetRows(int rows) {
  // Rounds down to a supported height, with 25 as the least: 49 gives 43 and 30 gives 25.
  rows_ = rows >= 50 ? 50 : rows >= 43 ? 43 : 25;
  // Blanks all 50 rows, not just those in use, so a later switch to more rows shows no old text.
  // The current attribute stays as it was.
  for (int r = 1; r <= kScreenMaxRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) cells_.Set(c, r, ' ', 7);
  }
  window_ = TextWindow{1, 1, kScreenColumns, rows_};
  pinnedRows_ = 0;
  cursorX_ = 1;
  cursorY_ = 1;
  Touch();
}

void LocalConsole::SetPinnedRows(int rows) {
  rows = std::clamp(rows, 0, rows_);
  if (rows == pinnedRows_) return;
  pinnedRows_ = rows;
  Touch();
}

void LocalConsole::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > rows_ || left > right || top > bottom) return;
  window_ = TextWindow{left, top, right, bottom};
  cursorX_ = left;
  cursorY_ = top;
  Touch();
}

void LocalConsole::GotoXY(int column, int row) {
  // Window to screen coordinates: with the window's left at 11, column 5 is screen column 15.
  int x = window_.left + column - 1;
  int y = window_.top + row - 1;
  if (column < 1 || row < 1 || x > window_.right || y > window_.bottom) return;
  cursorX_ = x;
  cursorY_ = y;
  Touch();
}

void LocalConsole::ScrollUp() {
  // Goes from the top down, so each row is copied upwards before it is overwritten. A window of
  // one row skips this loop and is only blanked.
  for (int r = window_.top; r < window_.bottom; ++r) {
    for (int c = window_.left; c <= window_.right; ++c) {
      cells_.Set(c, r, cells_.Char(c, r + 1), cells_.Attr(c, r + 1));
    }
  }
  for (int c = window_.left; c <= window_.right; ++c) cells_.Set(c, window_.bottom, ' ', attr_);
}

void LocalConsole::WriteChar(uint8_t c) {
  switch (c) {
    case 7:
      if (bell_ != nullptr) bell_();
      // Leaves without Touch, as a bell changes no cell.
      return;
    case 8:
      if (cursorX_ > window_.left) --cursorX_;
      break;
    case 10:
      if (cursorY_ < window_.bottom) ++cursorY_;
      else ScrollUp();
      break;
    case 13:
      cursorX_ = window_.left;
      break;
    default:
      cells_.Set(cursorX_, cursorY_, c, attr_);
      // Wraps at once rather than at the next character, so a byte drawn in the window's bottom
      // right cell already scrolls it.
      if (++cursorX_ > window_.right) {
        cursorX_ = window_.left;
        if (cursorY_ < window_.bottom) ++cursorY_;
        else ScrollUp();
      }
      break;
  }
  Touch();
}

void LocalConsole::Write(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void LocalConsole::ClearWindow() {
  for (int r = window_.top; r <= window_.bottom; ++r) {
    for (int c = window_.left; c <= window_.right; ++c) cells_.Set(c, r, ' ', attr_);
  }
  cursorX_ = window_.left;
  cursorY_ = window_.top;
  Touch();
}

void LocalConsole::ClearToEol() {
  for (int c = cursorX_; c <= window_.right; ++c) cells_.Set(c, cursorY_, ' ', attr_);
  Touch();
}

uint8_t LocalConsole::CharAt(int column, int row) const {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenMaxRows) return 0;
  return cells_.Char(column, row);
}

uint8_t LocalConsole::AttrAt(int column, int row) const {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenMaxRows) return 0;
  return cells_.Attr(column, row);
}

void LocalConsole::PutCell(int column, int row, uint8_t ch, uint8_t attr) {
  // Limited to the rows in use, whereas CharAt and AttrAt read all 50.
  if (column < 1 || column > kScreenColumns || row < 1 || row > rows_) return;
  cells_.Set(column, row, ch, attr);
  Touch();
}

void LocalConsole::WriteScreen25(const ScreenImage& image) {
  // The offset of row 26 is the byte length of rows 1 to 25. Window, cursor and lower rows are
  // left alone.
  std::copy_n(image.bytes.begin(), ScreenImage::Offset(1, 26), cells_.bytes.begin());
  Touch();
}

}  // namespace zyp::platform

// The local console: the sysop's 80 x R colour text screen as an in-memory cell
// store (laid out as a ScreenImage), with a text window, a cursor and an attribute.
// How the store is shown (a terminal, or nothing) is a separate presenter.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/screen_image.h"

namespace zyp::platform {

class LocalConsole;

// Shows the cell store somewhere. Called with the whole store whenever output is
// flushed; a presenter draws only what changed since its last call.
class ConsolePresenter {
 public:
  virtual ~ConsolePresenter() = default;
  virtual void Present(const LocalConsole& console) = 0;
  // The terminal bell, rung when a tone starts on a terminal console.
  virtual void Bell() {}
  // True when nothing is displayed: local-only messages then go to diagnostics.
  virtual bool Headless() const = 0;
  // True while someone sees the local screen (a console attached to a
  // headless door counts): what only the sysop sees is drawn for it.
  virtual bool Shown() const { return !Headless(); }
  // Restores the terminal on the way out.
  virtual void Shutdown() {}
  // Hands the terminal to another program: the door's screen is left and the
  // terminal's own screen shows the console's text, with its cursor, for it.
  virtual void HandOver(const LocalConsole&) {}
  // Takes the terminal back after another program, which may also have written
  // to it through an inherited descriptor: the next Present draws everything.
  virtual void TakeBack() {}
};

// A way for the sysop's console to come to a door whose screen is shown
// nowhere (`zyp --attach N`).
class ConsoleAttach {
 public:
  virtual ~ConsoleAttach() = default;
  // Offers it once the node is known; `caller` is the caller's name as the
  // node listing shows it.
  virtual void Offer(int node, std::string_view caller) = 0;
  // What the node does now, for the node listing.
  virtual void SetActivity(std::string_view activity) = 0;
};

enum class CursorShape : uint8_t { kUnderline, kBlock, kHidden };

struct TextWindow {
  int left = 1, top = 1, right = kScreenColumns, bottom = 25;  // screen coordinates, inclusive
};

class LocalConsole {
 public:
  explicit LocalConsole(int rows = 25);

  // Rows of the display: 25, 43 or 50.
  int Rows() const { return rows_; }
  void SetRows(int rows);  // clears the store, resets the window, pins no rows

  // Rows at the bottom of the display that a terminal with fewer rows keeps in
  // sight (the sysop's status line); 0 for none.
  void SetPinnedRows(int rows);
  int PinnedRows() const { return pinnedRows_; }

  // Text window, in screen coordinates; a window outside the screen is ignored.
  void SetWindow(int left, int top, int right, int bottom);
  TextWindow Window() const { return window_; }

  // Cursor inside the window, both from 1. A position outside the window is ignored.
  int WhereX() const { return cursorX_ - window_.left + 1; }
  int WhereY() const { return cursorY_ - window_.top + 1; }
  void GotoXY(int column, int row);

  uint8_t Attr() const { return attr_; }
  void SetAttr(uint8_t attr) { attr_ = attr; }

  // Writes one byte at the cursor in the current attribute. BEL rings, BS moves
  // left, LF moves down (scrolling the window at its bottom), CR goes to the
  // window's first column; every other byte is drawn as its code page 437 glyph,
  // wrapping at the window's right edge.
  void WriteChar(uint8_t c);
  void Write(std::string_view text);

  void ClearWindow();  // the window in the current attribute, cursor to its top left
  void ClearToEol();   // from the cursor to the window's right edge

  // Direct cell access in screen coordinates; positions off the screen are ignored.
  uint8_t CharAt(int column, int row) const;
  uint8_t AttrAt(int column, int row) const;
  void PutCell(int column, int row, uint8_t ch, uint8_t attr);

  // The whole store (80 x 50 cells; rows beyond Rows() stay blank).
  const ScreenImage& Cells() const { return cells_; }
  void ReadScreen(ScreenImage& image) const { image = cells_; }
  // Writes the first 25 rows of an image into the store.
  void WriteScreen25(const ScreenImage& image);

  void SetCursorShape(CursorShape shape) { shape_ = shape; ++version_; }
  CursorShape Shape() const { return shape_; }
  // Screen coordinates of the cursor, for presenters.
  int CursorColumn() const { return cursorX_; }
  int CursorRow() const { return cursorY_; }

  // Bumped by every change, so a presenter can skip an unchanged store.
  uint64_t Version() const { return version_; }
  // Number of BEL characters written, rung through the speaker by the platform.
  void SetBellHandler(void (*handler)()) { bell_ = handler; }

 private:
  void ScrollUp();
  void Touch() { ++version_; }

  ScreenImage cells_;
  int rows_ = 25;
  int pinnedRows_ = 0;
  TextWindow window_;
  int cursorX_ = 1, cursorY_ = 1;
  uint8_t attr_ = 7;
  CursorShape shape_ = CursorShape::kUnderline;
  uint64_t version_ = 0;
  void (*bell_)() = nullptr;
};

}  // namespace zyp::platform

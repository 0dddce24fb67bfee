// Showing the local console on a terminal: frames of the cell store, the pure
// difference between two frames as ANSI/UTF-8 bytes, and the presenters (one
// for a terminal descriptor, one that shows nothing).
//
// Colours: the PC attribute becomes the 16 ANSI colours; a bright foreground is
// sent as 90-97 rather than bold, so terminals that draw bold as a heavier font
// still show the bright colour. Blink (bit 7) is SGR 5.
#pragma once

#include <cstdint>
#include <string>

#include "common/screen_image.h"
#include "platform/console.h"

namespace zyp::platform {

// What a terminal shows of the console: the cells, the rows in use and the cursor.
struct Frame {
  ScreenImage cells;
  int rows = 25;
  int pinnedRows = 0;  // bottom rows a shorter terminal keeps in sight
  int cursorColumn = 1, cursorRow = 1;
  CursorShape shape = CursorShape::kUnderline;
};

// The frame of a console now.
Frame CaptureFrame(const LocalConsole& console);
// A frame of blanks in light grey on black.
Frame BlankFrame(int rows = 25);

struct TerminalSize {
  int columns = 80, rows = 25;
  bool operator==(const TerminalSize&) const = default;
};

// A terminal with fewer rows than the frame shows the frame's pinned rows (the
// status line) on its bottom rows and, above them, a band of the other rows
// that follows the cursor: the band keeps its place until the cursor leaves
// it, then moves just far enough to hold the cursor again. (When the terminal
// has no more rows than the frame pins, the band is the whole terminal.)
//
// The top row of the band, given the band's previous top.
int FollowCursor(const Frame& frame, int terminalRows, int previousTop);
// The frame as that terminal shows it: `terminalRows` rows, the cursor where
// it appears, hidden when it is out of sight.
Frame ViewOf(const Frame& frame, int terminalRows, int bandTop);

// Bytes that turn a terminal showing `before` into one showing `after`. Rows
// and columns beyond the terminal's size are left out.
std::string RenderDifference(const Frame& before, const Frame& after, TerminalSize size);
// Bytes that draw `frame` on a terminal in an unknown state (cleared first).
std::string RenderFull(const Frame& frame, TerminalSize size);

// The text of a frame for a terminal's normal screen: rows up to the last one
// that is not blank, each without its trailing blanks and cut to `columns`,
// ending in CR LF; glyphs as UTF-8, no colours.
std::string RenderText(const Frame& frame, int columns);

// Shows the console on a terminal, in its alternate screen, redrawing only what
// changed; after a change of the terminal's size (read at each Present, so a
// resize is noticed without a signal handler) everything is redrawn. A
// terminal with fewer rows than the console shows the view above.
class TerminalPresenter : public ConsolePresenter {
 public:
  explicit TerminalPresenter(int fd) : fd_(fd) {}
  ~TerminalPresenter() override { Shutdown(); }
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  // Switches to the alternate screen; the way back is guarded for every exit.
  void Start();
  void Present(const LocalConsole& console) override;
  // Shows a frame held elsewhere (an attached console's copy of a door's
  // screen), by difference to what the terminal shows.
  void ShowFrame(const Frame& frame);
  void Bell() override;
  bool Headless() const override { return false; }
  // Leaves the alternate screen with the cursor shown and colours reset, and
  // writes the last screen's text there, so the sysop can still read the
  // door's last messages (as the PC's screen kept them), unless told not to.
  void Shutdown() override;
  // Leaves the alternate screen and shows the console's text and cursor on a
  // cleared main screen, where another program then runs; nothing is drawn
  // until TakeBack, which enters the alternate screen again and draws it all.
  void HandOver(const LocalConsole& console) override;
  void TakeBack() override;
  void SetKeepsLastScreen(bool keeps) { keepsLastScreen_ = keeps; }

  // The terminal's size (80 x 25 when it reports none).
  TerminalSize QuerySize() const;

 private:
  void Show(Frame frame, TerminalSize size);
  void Write(const std::string& bytes);

  int fd_;
  bool started_ = false;
  bool broken_ = false;     // the terminal is gone: nothing more is written
  bool needsFull_ = true;   // the terminal's content is unknown
  bool presented_ = false;  // shown_ holds a frame
  bool handedOver_ = false; // another program has the terminal
  bool keepsLastScreen_ = true;
  uint64_t shownVersion_ = 0;
  TerminalSize shownSize_;
  Frame shown_;     // what the terminal shows (a view when it is shorter)
  int bandTop_ = 1;
  int guardSlot_ = -1;
};

// No local screen: local-only messages go to the diagnostics stream instead.
class HeadlessPresenter : public ConsolePresenter {
 public:
  void Present(const LocalConsole&) override {}
  bool Headless() const override { return true; }
};

}  // namespace zyp::platform

// The libvterm wrapper: byte transcoding for a code page 437 caller, cells read
// back as PC characters and colours, and the comparison with a screen image.
#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

namespace zyp::test {
namespace {

// libvterm's palette index 0-7 (ANSI order) as a PC colour.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC palette as a VGA card shows it, for terminals sent RGB colours.
constexpr uint8_t kPcRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

// Picks the palette entry with the smallest squared RGB distance; a bestDistance of -1 means none
// has been measured yet, and a tie keeps the lower index. Grey 80 80 80 is 3 * 42 * 42 = 5292 from
// colour 7 and 3 * 43 * 43 = 5547 from colour 8, so it becomes 7.
uint8_t NearestPc(uint8_t r, uint8_t g, uint8_t b) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    long dr = r - kPcRgb[i][0], dg = g - kPcRgb[i][1], db = b - kPcRgb[i][2];
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

// A cell colour as a PC colour 0-15; the terminal's default colours are light grey on black.
uint8_t PcColor(const ::VTermScreen* screen, VTermColor color, bool foreground) {
  // The defaults are tested first because libvterm marks them with a flag beside the colour value,
  // and that value alone would not tell them apart.
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color)) return 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx < 16) {
    uint8_t idx = color.indexed.idx;
    // The low three bits choose the hue and indexes 8-15 add the bright bit: index 9 gives
    // kAnsiToPc[1] = 4, plus 8, so 12.
    return static_cast<uint8_t>(kAnsiToPc[idx & 7] + (idx >= 8 ? 8 : 0));
  }
  // What is left is an RGB colour or an index from 16 up. The conversion writes into color, which
  // is this function's own copy.
  vterm_screen_convert_color_to_rgb(screen, &color);
  return NearestPc(color.rgb.red, color.rgb.green, color.rgb.blue);
}

std::string Printable(uint8_t ch) {
  // The quote is escaped as well, since CompareWithImage prints characters between single quotes.
  // Byte DB comes out as \xDB.
  if (ch >= 32 && ch < 127 && ch != '\'') return std::string(1, static_cast<char>(ch));
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", ch);
  return buffer;
}

std::string PrintableRow(std::string_view row) {
  std::string out;
  for (char c : row) out += Printable(static_cast<uint8_t>(c));
  return out;
}

}  // namespace

// Holds the state that libvterm's callbacks reach through their user pointer, so its address must
// not change while vt exists. It has no destructor that frees vt: VtermScreen does that in its own
// destructor and in move assignment. The screen pointer belongs to vt and goes with it.
struct VtermScreen::Emulator {
  VtermMode mode;
  int columns;
  int rows;
  VTerm* vt = nullptr;
  ::VTermScreen* screen = nullptr;
  int bells = 0;
  std::string replies;
  platform::CallerTerminalFilter callerFilter;

  static int OnBell(void* user) {
    ++static_cast<Emulator*>(user)->bells;
    return 1;
  }
  static void OnOutput(const char* s, size_t len, void* user) { static_cast<Emulator*>(user)->replies.append(s, len); }
};

VtermScreen::VtermScreen(VtermMode mode, int columns, int rows) : emulator_(std::make_unique<Emulator>()) {
  Emulator& e = *emulator_;
  e.mode = mode;
  e.columns = columns;
  e.rows = rows;
  e.vt = vterm_new(rows, columns);
  // UTF-8 input is switched on for both modes, because Feed turns a caller's bytes into UTF-8
  // before libvterm gets them.
  vterm_set_utf8(e.vt, 1);
  vterm_output_set_callback(e.vt, &Emulator::OnOutput, &e);
  e.screen = vterm_obtain_screen(e.vt);
  // libvterm keeps the pointer to this table and does not copy it, so the table is static and
  // outlives every emulator.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.bell = &Emulator::OnBell;
    return c;
  }();
  vterm_screen_set_callbacks(e.screen, &callbacks, &e);
  // The sysop's terminal has an alternate screen; a BBS caller's terminal has none.
  if (mode == VtermMode::kUtf8) vterm_screen_enable_altscreen(e.screen, 1);
  // libvterm's screen has to be reset before its first input; the 1 asks for a hard reset, which
  // also clears the cells.
  vterm_screen_reset(e.screen, 1);
}

VtermScreen::~VtermScreen() {
  // emulator_ is null once this object has been moved from, and then there is nothing to free.
  if (emulator_) vterm_free(emulator_->vt);
}
VtermScreen::VtermScreen(VtermScreen&&) noexcept = default;
VtermScreen& VtermScreen::operator=(VtermScreen&& other) noexcept {
  if (this != &other) {
    // The old terminal is freed before the pointer is replaced, since destroying the Emulator
    // alone would leak it. The self-assignment check above keeps this from freeing the terminal
    // still in use.
    if (emulator_) vterm_free(emulator_->vt);
    emulator_ = std::move(other.emulator_);
  }
  return *this;
}

int VtermScreen::Columns() const { return emulator_->columns; }
int VtermScreen::Rows() const { return emulator_->rows; }
int VtermScreen::Bells() const { return emulator_->bells; }

void VtermScreen::Resize(int columns, int rows) {
  // The stored size has to follow libvterm's, because Cell checks its bounds against these fields.
  // Note that libvterm takes rows before columns.
  emulator_->columns = columns;
  emulator_->rows = rows;
  vterm_set_size(emulator_->vt, rows, columns);
}

void VtermScreen::Feed(std::string_view bytes) {
  Emulator& e = *emulator_;
  if (e.mode == VtermMode::kUtf8) {
    vterm_input_write(e.vt, bytes.data(), bytes.size());
    return;
  }
  // The filter is a member of the emulator, so one instance sees the caller's whole stream across
  // calls.
  std::string utf8 = e.callerFilter.ToUtf8(bytes);
  vterm_input_write(e.vt, utf8.data(), utf8.size());
}

VtermCell VtermScreen::Cell(int column, int row) const {
  VtermCell out;
  VTermScreenCell cell;
  // VTermPos counts from 0 with the row first, while callers pass the column first and count from
  // 1.
  VTermPos pos{row - 1, column - 1};
  const Emulator& e = *emulator_;
  // The bounds are checked before libvterm is asked; a position off the screen gives the default
  // cell, a light grey blank on black.
  if (column < 1 || column > e.columns || row < 1 || row > e.rows || !vterm_screen_get_cell(e.screen, pos, &cell)) {
    return out;
  }
  out.codePoint = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  uint8_t byte = 0;
  out.ch = platform::Cp437FromUnicode(out.codePoint, &byte) ? byte : static_cast<uint8_t>('?');
  out.bold = cell.attrs.bold;
  out.blink = cell.attrs.blink;
  uint8_t fg = PcColor(e.screen, cell.fg, true);
  uint8_t bg = PcColor(e.screen, cell.bg, false);
  if (out.bold && fg < 8) fg = static_cast<uint8_t>(fg + 8);  // bold is how ANSI sends a bright foreground
  // The swap comes after the bold step, so a bright foreground becomes a bright background: bold
  // reverse on default colours ends as fg 0 and bg 15, and Attr() gives F0.
  if (cell.attrs.reverse) std::swap(fg, bg);
  out.fg = fg;
  out.bg = bg;
  return out;
}

std::string VtermScreen::RowText(int row) const {
  std::string text;
  for (int c = 1; c <= Columns(); ++c) text.push_back(static_cast<char>(Cell(c, row).ch));
  return text;
}

std::string VtermScreen::Text() const {
  std::string text;
  for (int r = 1; r <= Rows(); ++r) {
    std::string row = RowText(r);
    row.erase(row.find_last_not_of(' ') + 1);
    text += row;
    // Unlike TestWorld::ScreenText, empty rows at the bottom keep their newlines: a blank 25-row
    // screen gives 24 of them.
    if (r < Rows()) text += '\n';
  }
  return text;
}

// Searches row by row, so text that wraps onto the next row is not found. RowText has one byte per
// cell, which makes a byte offset plus 1 the column.
std::pair<int, int> VtermScreen::Find(std::string_view text) const {
  for (int r = 1; r <= Rows(); ++r) {
    size_t at = RowText(r).find(text);
    if (at != std::string::npos) return {static_cast<int>(at) + 1, r};
  }
  return {0, 0};
}

std::pair<int, int> VtermScreen::CursorPos() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(emulator_->vt), &pos);
  return {pos.col + 1, pos.row + 1};
}

std::string VtermScreen::TakeReplies() {
  std::string out;
  out.swap(emulator_->replies);
  return out;
}

ScreenImage ImageOf(const VtermScreen& screen) {
  ScreenImage image;
  for (int r = 1; r <= screen.Rows() && r <= kScreenMaxRows; ++r) {
    for (int c = 1; c <= kScreenColumns && c <= screen.Columns(); ++c) {
      VtermCell cell = screen.Cell(c, r);
      image.Set(c, r, cell.ch, cell.Attr());
    }
  }
  return image;
}

std::string CompareWithImage(const VtermScreen& screen, const ScreenImage& image, const CompareOptions& options) {
  std::string report;
  int reported = 0;
  int firstRow = 0;
  // Clamped to what both the emulator and the image hold, so a small terminal is compared only
  // over its own cells.
  const int rows = std::min({options.rows, screen.Rows(), kScreenMaxRows});
  const int columns = std::min(screen.Columns(), kScreenColumns);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      // The corner meant is that of the compared area, so with fewer rows than the screen has it
      // is the end of the last compared row.
      if (options.skipBottomRight && r == rows && c == columns) continue;
      if (std::find(options.skipCells.begin(), options.skipCells.end(), std::make_pair(c, r)) !=
          options.skipCells.end()) {
        continue;
      }
      VtermCell cell = screen.Cell(c, r);
      uint8_t imageChar = image.Char(c, r) == 0 ? ' ' : image.Char(c, r);  // byte 0 shows as a blank
      uint8_t imageAttr = image.Attr(c, r);
      bool same = cell.ch == imageChar;
      if (same && options.compareColors) {
        bool blanks = cell.ch == ' ' && options.blankColorsEqual;
        // F0 keeps the background and blink bits and drops the foreground: blanks with 07 and 0F
        // match, blanks with 07 and 17 do not.
        uint8_t mask = blanks ? 0xF0 : 0xFF;
        same = (cell.Attr() & mask) == (imageAttr & mask);
      }
      if (same) continue;
      if (firstRow == 0) firstRow = r;
      if (reported < options.maxReported) {
        char line[96];
        std::snprintf(line, sizeof line, "(%d,%d): screen '%s' %02X image '%s' %02X\n", c, r,
                      Printable(cell.ch).c_str(), cell.Attr(), Printable(imageChar).c_str(), imageAttr);
        report += line;
      }
      // Counted past maxReported as well, so the report can say how many more there were.
      ++reported;
    }
  }
  if (reported == 0) return report;
  if (reported > options.maxReported) {
    report += "... " + std::to_string(reported - options.maxReported) + " more\n";
  }
  std::string imageRow;
  // Byte 0 becomes a blank here as in the comparison, so a cell that matched does not look
  // different in the printed rows.
  for (int c = 1; c <= columns; ++c) imageRow.push_back(static_cast<char>(image.Char(c, firstRow) ? image.Char(c, firstRow) : ' '));
  report += "screen row " + std::to_string(firstRow) + ": " + PrintableRow(screen.RowText(firstRow)) + "\n";
  report += "image  row " + std::to_string(firstRow) + ": " + PrintableRow(imageRow) + "\n";
  return report;
}

}  // namespace zyp::test

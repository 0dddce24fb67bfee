// The sysop's terminal renderer over any pair of frames and any terminal size:
// a terminal that showed the first frame and is sent the difference shows the
// second, and one sent the second frame whole shows it too (within its size).
#include "platform/console_terminal.h"

#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "tests/support/vterm_screen.h"

namespace {

using zyp::platform::Frame;

// What a terminal of that size shows of a frame, compared with the emulator.
void CheckShows(const zyp::test::VtermScreen& vt, const Frame& frame, std::string_view how) {
  zyp::test::CompareOptions options;
  options.rows = std::min(vt.Rows(), frame.rows);
  const std::string differences = zyp::test::CompareWithImage(vt, frame.cells, options);
  if (!differences.empty()) zyp::fuzz::Fail(std::string("the terminal does not show the frame after ") + std::string(how), differences);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  if (size < 6) return 0;
  const int rows = data[0] % 3 == 0 ? 25 : data[0] % 3 == 1 ? 43 : 50;
  const platform::TerminalSize terminal{40 + data[1] % 41, 10 + data[2] % 41};
  Frame before = platform::BlankFrame(rows);
  before.cursorColumn = 1 + data[3] % 80;
  before.cursorRow = 1 + data[4] % rows;
  before.shape = static_cast<platform::CursorShape>(data[5] % 3);
  Frame after = before;
  after.cursorColumn = 1 + data[4] % 80;
  after.cursorRow = 1 + data[3] % rows;
  after.shape = static_cast<platform::CursorShape>(data[5] / 3 % 3);
  // Then edits of 4 bytes: column, row (bit 7: the first frame too), character, attribute.
  for (size_t i = 6; i + 3 < size; i += 4) {
    const int column = 1 + data[i] % 80, row = 1 + (data[i + 1] & 0x7F) % rows;
    after.cells.Set(column, row, data[i + 2], data[i + 3]);
    if (data[i + 1] & 0x80) before.cells.Set(column, row, data[i + 3], data[i + 2]);
  }

  test::VtermScreen vt(test::VtermMode::kUtf8, terminal.columns, terminal.rows);
  vt.Feed(platform::RenderFull(before, terminal));
  CheckShows(vt, before, "a full draw");
  vt.Feed(platform::RenderDifference(before, after, terminal));
  CheckShows(vt, after, "a difference");

  test::VtermScreen fresh(test::VtermMode::kUtf8, terminal.columns, terminal.rows);
  fresh.Feed(platform::RenderFull(after, terminal));
  CheckShows(fresh, after, "a full draw of the second frame");
  return 0;
}

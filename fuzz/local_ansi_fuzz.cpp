// The local ANSI and AVATAR interpreter over any bytes: the cursor stays in the
// door's text window and nothing is written to the status line's rows below it.
#include "door/output/local_ansi.h"
#include "door/session/door_session.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"

namespace {

constexpr int kStatusRows = 2;
constexpr uint8_t kSentinel = 0xFE;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyp;
  // One world for every input (the interpreter touches only the console and
  // the session's colour), started afresh each time.
  static test::TestWorld world(25);
  ResetLocalAnsi();
  ResetSession();
  platform::LocalConsole& console = world.console;
  console.SetRows(25);
  console.SetAttr(7);
  const int textRows = console.Rows() - kStatusRows;
  for (int row = textRows + 1; row <= console.Rows(); ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) console.PutCell(column, row, kSentinel, 0x1F);
  }
  console.SetWindow(1, 1, kScreenColumns, textRows);
  for (size_t i = 0; i < size; ++i) {
    LocalAnsiChar(data[i]);
    const int x = console.CursorColumn(), y = console.CursorRow();
    if (x < 1 || x > kScreenColumns || y < 1 || y > textRows) {
      fuzz::Fail("the cursor left the text window", std::to_string(x) + "," + std::to_string(y));
    }
  }
  for (int row = textRows + 1; row <= console.Rows(); ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (console.CharAt(column, row) != kSentinel || console.AttrAt(column, row) != 0x1F) {
        fuzz::Fail("a status-line cell was written", std::to_string(column) + "," + std::to_string(row));
      }
    }
  }
  return 0;
}

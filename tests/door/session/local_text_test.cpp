// Local-only text and the diagnostics lines it gives without a local screen.
#include "door/session/local_text.h"

#include <gtest/gtest.h>

#include "tests/support/test_world.h"

namespace zyp {
namespace {

TEST(LocalTextTest, EachLineGoesToDiagnosticsOnceAndNoneOutlivesItsWorld) {
  {
    test::TestWorld first;
    first.presenter.headless = true;
    LocalWrite("left over");  // never ended
  }
  test::TestWorld second;
  second.presenter.headless = true;
  LocalWrite("! ERROR 002 : ");
  LocalWriteLine("X NOT FOUND");
  LocalWrite("\r\n");
  ASSERT_EQ(second.diagnostics.lines.size(), 1u);
  EXPECT_EQ(second.diagnostics.lines[0], "! ERROR 002 : X NOT FOUND");
  EXPECT_NE(second.ScreenText().find("! ERROR 002 : X NOT FOUND"), std::string::npos);
}

}  // namespace
}  // namespace zyp

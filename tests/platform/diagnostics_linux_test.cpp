// Diagnostic lines: UTF-8, no controls, a log file, silence on the caller's line.
#include "platform/diagnostics_linux.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zyp::platform {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DiagnosticsLog : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zyp-diag-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    log_ = dir_ + "/door.log";
  }
  void TearDown() override {
    unlink(log_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, log_;
};

TEST_F(DiagnosticsLog, AppendsUtf8LinesWithControlsAsGlyphs) {
  {
    std::ofstream(log_) << "earlier\n";
    auto diag = MakeLinuxDiagnostics([this](std::string_view name) { return name == "ZYP_LOG" ? log_ : ""; },
                                     [] { return true; });  // a log file is never silenced
    diag->Line("! ERROR 002 : FILE NOT FOUND");
    diag->Line("K\x84se \x1b[2J");
  }
  EXPECT_EQ(Slurp(log_), "earlier\n! ERROR 002 : FILE NOT FOUND\nK\u00e4se \u2190[2J\n");
}

TEST_F(DiagnosticsLog, SilencedWhileTheStreamIsTheCallersLine) {
  int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  bool callersLine = true;
  LinuxDiagnostics diag(fd, true, [&callersLine] { return callersLine; });
  diag.Line("not for the caller");
  callersLine = false;
  diag.Line("for the sysop");
  EXPECT_EQ(Slurp(log_), "for the sysop\n");
}

}  // namespace
}  // namespace zyp::platform

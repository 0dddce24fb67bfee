// Diagnostic lines: UTF-8, no controls, a log file, and the door's own log
// while standard error is the caller's line or closed.
#include "platform/diagnostics_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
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
    unlink(DefaultLogPath(dir_).c_str());
    unlink((dir_ + "/stderr").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, log_;
};

TEST_F(DiagnosticsLog, AppendsUtf8LinesWithControlsAsGlyphs) {
  {
    std::ofstream(log_) << "earlier\n";
    auto diag = MakeLinuxDiagnostics([this](std::string_view name) { return name == "ZYP_LOG" ? log_ : ""; },
                                     DefaultLogPath(dir_), [] { return true; });
    diag->Line("! ERROR 002 : FILE NOT FOUND");
    diag->Line("K\x84se \x1b[2J");
  }
  EXPECT_EQ(Slurp(log_), "earlier\n! ERROR 002 : FILE NOT FOUND\nK\u00e4se \u2190[2J\n");
}

TEST_F(DiagnosticsLog, TheDoorsOwnLogTakesTheLinesWhileStandardErrorIsTheCallersLine) {
  EXPECT_EQ(DefaultLogPath(dir_), dir_ + "/ZYP!.LOG");
  EXPECT_EQ(DefaultLogPath(dir_ + "/"), dir_ + "/ZYP!.LOG");
  // Standard error is a file here, so what reaches it can be read.
  const int savedStderr = dup(2);
  int errFd = open((dir_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(errFd, 0);
  ASSERT_EQ(dup2(errFd, 2), 2);
  close(errFd);
  {
    bool callersLine = true;
    LinuxDiagnostics diag("", DefaultLogPath(dir_), [&callersLine] { return callersLine; });
    diag.Line("not for the caller");
    callersLine = false;
    diag.Line("for the sysop");
    close(2);  // standard error gone: the log file again
    diag.Line("still kept");
  }
  // A home that cannot be written: the node's folder, the current one, takes them.
  const std::string node = dir_ + "/node";
  ASSERT_EQ(mkdir(node.c_str(), 0755), 0);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(node.c_str()), 0);
  {
    LinuxDiagnostics diag("", DefaultLogPath(dir_ + "/no-such-home"), [] { return false; });
    diag.Line("in the node's folder");
  }
  ASSERT_EQ(chdir(here), 0);
  dup2(savedStderr, 2);
  close(savedStderr);
  EXPECT_EQ(Slurp(dir_ + "/stderr"), "for the sysop\n");
  EXPECT_EQ(Slurp(DefaultLogPath(dir_)), "not for the caller\nstill kept\n");
  EXPECT_EQ(Slurp(DefaultLogPath(node)), "in the node's folder\n");
  unlink(DefaultLogPath(node).c_str());
  rmdir(node.c_str());
}

}  // namespace
}  // namespace zyp::platform

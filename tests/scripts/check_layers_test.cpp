// The layer check: a small tree with one include is checked by the script, and
// the script passes on this tree.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace zyp {
namespace {

// Runs the layer script through a shell and judges it by exit status and printed text. Each table
// case writes one source file with a single include into a folder of its own, runs the script on
// that folder and expects 0 or 1. The last test runs the same script on the real source tree,
// which must pass.
struct CheckResult {
  int status = -1;
  std::string output;
};

// Runs scripts/check-layers on a tree and collects what it prints.
CheckResult CheckLayers(const std::string& root) {
  // The path stands in single quotes for the shell, so it must not contain one itself. Error
  // output is merged in, so that a failed check can show it.
  const std::string command = "bash '" ZYP_SOURCE_DIR "/scripts/check-layers' '" + root + "' 2>&1";
  CheckResult result;
  std::FILE* pipe = popen(command.c_str(), "r");
  // The status stays -1 here, as it does when the shell is ended by a signal; neither accepted nor
  // rejected cases match that.
  if (pipe == nullptr) return result;
  char buffer[512];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void WriteSource(const std::string& root, const std::string& file, const std::string& line) {
  const std::filesystem::path path = std::filesystem::path(root) / file;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "// A module.\n" << line << "\n";
}

TEST(CheckLayers, RejectsIncludesThatRunUpTheLayersAndPassesTheOthers) {
  struct Case {
    const char* file;
    const char* include;
    bool passes;
  };
  // The same include can pass in one layer and fail in another: <unistd.h> is accepted in platform
  // and rejected in online. Spaces around the # or a path through ../ must not hide an include.
  const Case cases[] = {
      {"door/session/program.cpp", "#include \"online/main_menu.h\"", false},
      {"door/output/output.h", "#include \"online/zyp_config.h\"", false},
      {"platform/platform.cpp", "#include \"door/session/door_session.h\"", false},
      {"platform/files.h", "#include \"online/kick.h\"", false},
      {"common/text.cpp", "#include \"platform/platform.h\"", false},
      {"common/dates.h", "#include \"door/output/output.h\"", false},
      {"launcher/launch.cpp", "#include \"online/main_menu.h\"", false},
      {"online/kick.cpp", "#include \"tests/support/test_world.h\"", false},
      {"door/input/hotkeys.cpp", "#include \"tools/fixture/fixture.h\"", false},
      {"door/input/hotkeys.cpp", "#include \"../../online/kick.h\"", false},
      {"door/input/hotkeys.cpp", "  #  include \"online/kick.h\"", false},
      {"online/kick.cpp", "#include <unistd.h>", false},
      {"online/kick.cpp", "#include \"door/session/door_session.h\"", true},
      {"online/kick.cpp", "#include \"platform/platform.h\"", true},
      {"door/session/program.cpp", "#include \"platform/real_platform.h\"", true},
      {"door/console/shell.cpp", "#include \"launcher/launch.h\"", true},
      {"launcher/launch.cpp", "#include \"door/session/door_session.h\"", true},
      {"platform/platform.cpp", "#include \"common/text.h\"", true},
      {"platform/platform.cpp", "#include <unistd.h>", true},
      {"common/text.cpp", "#include \"common/text.h\"", true},
      {"tests/online/kick_test.cpp", "#include \"online/kick.h\"", true},
      {"tools/node_sim.cpp", "#include \"online/zyp_config.h\"", true},
      {"main.cpp", "#include \"online/online_application.h\"", true},
  };
  for (const Case& c : cases) {
    test::TempFolder tree;
    WriteSource(tree.Path(), c.file, c.include);
    CheckResult result = CheckLayers(tree.Path());
    // Rejection means exactly 1, so a script that could not be started, which bash reports as 127,
    // does not pass for one.
    EXPECT_EQ(result.status, c.passes ? 0 : 1) << c.file << ": " << c.include << "\n" << result.output;
    // A rejected include is named with its file and line.
    if (!c.passes) {
      EXPECT_NE(result.output.find(std::string(c.file) + ":2:"), std::string::npos) << result.output;
    }
  }
}

TEST(CheckLayers, PassesOnThisTree) {
  CheckResult result = CheckLayers(ZYP_SOURCE_DIR);
  EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
}  // namespace zyp

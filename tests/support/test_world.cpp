// The test world of the unit tests.
#include "tests/support/test_world.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/session/door_session.h"
#include "door/session/program.h"
#include "online/online_application.h"
#include "platform/files_linux.h"

namespace zyp::test {

TestWorld::TestWorld(int rows) : console(rows) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zyp-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  dir_ = made != nullptr ? std::string(made) : pattern;
  // Environment lookups go to the fake process and not to the real one, so a test decides which
  // variables the file system sees. The lambda holds this, so the file system must not be used
  // after the world is gone.
  files = platform::MakeLinuxFileSystem([this](std::string_view name) { return process.GetEnv(name); }, dir_,
                                        [] { return platform::SteadyMs(); });
  // The services are plain pointers to this object's members. The folder watch is left out here;
  // UseFolderWatch adds it later.
  platform::Services services;
  services.console = &console;
  services.presenter = &presenter;
  services.keyboard = &keyboard;
  services.line = &line;
  services.clock = &clock;
  services.idle = &idle;
  services.files = files.get();
  services.speaker = &speaker;
  services.process = &process;
  services.diagnostics = &diagnostics;
  services.loader = &loader;
  services.consoleChooser = &consoleChooser;
  platform::Install(services);
  ResetDoorKitModules();
  ResetOnlineModules();
}

TestWorld::~TestWorld() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string TestWorld::PathOf(std::string_view relative) const { return dir_ + "/" + std::string(relative); }

void TestWorld::WriteFile(std::string_view relative, std::string_view bytes) const {
  std::filesystem::path path = PathOf(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestWorld::ReadFile(std::string_view relative) const {
  std::ifstream in(PathOf(relative), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Both hooks are read before Install, because installing drops them; reading them afterwards would
// lose what the door had set. The idle double is told of the watch separately.
void TestWorld::UseFolderWatch() {
  platform::ExitProc exitProc = platform::CurrentExitProc();
  platform::LineWatch lineWatch = platform::CurrentLineWatch();
  platform::Services services = platform::Installed();
  services.watch = &watch;
  platform::Install(services);  // starts the platform afresh: the chains go back in
  platform::SetExitProc(exitProc);
  platform::SetLineWatch(lineWatch);
  idle.SetWatch(&watch);
}

bool TestWorld::Exists(std::string_view relative) const { return std::filesystem::exists(PathOf(relative)); }

// Only ProgramExit is caught, so any other exception reaches the test. An exit with errorlevel -1
// would look the same as a plain return.
int TestWorld::RunUntilExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::ProgramExit& exit) {
    return exit.errorlevel;
  }
  return -1;
}

std::string TestWorld::ScreenRow(int row) const {
  std::string text;
  for (int c = 1; c <= kScreenColumns; ++c) text.push_back(static_cast<char>(console.CharAt(c, row)));
  return text;
}

std::string TestWorld::ScreenText() const {
  std::string text;
  for (int r = 1; r <= console.Rows(); ++r) {
    std::string row = ScreenRow(r);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    text += row;
    if (r < console.Rows()) text += '\n';
  }
  // Empty rows at the bottom go too: a screen with only "Hi" in row 1 gives "Hi" with no newline,
  // and a blank screen gives an empty string.
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

}  // namespace zyp::test

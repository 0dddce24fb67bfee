// The test world: installs the in-process platform doubles (test clock, scripted
// keys and caller bytes, recording speaker, observable program end, a headless
// local console) over a real file system rooted in a fresh temporary folder, and
// resets every module of the door kit and the application. One per test.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/fake_platform.h"

namespace zyp::test {

class TestWorld {
 public:
  explicit TestWorld(int rows = 25);
  ~TestWorld();
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  // The temporary folder; relative DOS names start here.
  const std::string& Dir() const { return dir_; }
  // Host path of a file under the folder.
  std::string PathOf(std::string_view relative) const;
  void WriteFile(std::string_view relative, std::string_view bytes) const;
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

  // Gives the platform the scripted folder watch (none is installed at first:
  // the door then finds everything with its timed looks).
  void UseFolderWatch();

  // Runs code that may end the program; returns the errorlevel, or -1 when it returned.
  int RunUntilExit(const std::function<void()>& body);

  // Row `row` of the local screen as text (80 characters).
  std::string ScreenRow(int row) const;
  // The whole local screen, rows joined by newlines, trailing blanks cut.
  std::string ScreenText() const;

  platform::FakeClock clock;
  platform::FakeKeyboard keyboard{clock};
  platform::FakeSerialPort line{clock};
  platform::FakeSpeaker speaker{clock};
  platform::FakeProcess process;
  platform::FakeDiagnostics diagnostics;
  platform::FakePresenter presenter;
  platform::FakeConsoleChooser consoleChooser;
  platform::LocalConsole console;
  platform::FakeIdle idle{clock, keyboard, line};
  platform::FakeFolderWatch watch{clock};
  platform::FakeProgramLoader loader;
  std::unique_ptr<platform::FileSystem> files;

 private:
  std::string dir_;
};

}  // namespace zyp::test

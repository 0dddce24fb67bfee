// What the fuzz targets share: an input cut into parts, a check that ends the
// run as a finding, and a door world on a fixture BBS (the test doubles of the
// platform over a temporary folder) whose file system refuses to let the door
// touch anything outside that folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/forwarding_files.h"
#include "tests/support/test_world.h"
#include "tools/fixture/fixture.h"

namespace zyp::fuzz {

// Parts of one input are separated by this line; seeds are written with it.
inline constexpr std::string_view kPartMarker = "\n=ZYP=\n";

// The input cut at each marker into at most `maxParts` parts (the last one
// keeps the rest, markers and all).
std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t maxParts);
// Parts joined with the marker (for seeds).
std::string JoinParts(const std::vector<std::string>& parts);

// Ends the run as a finding: the broken property on standard error, then abort.
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});
inline void Check(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) Fail(what, detail);
}

// The door's file system for a fuzz run: every call goes to the real one, and
// a file created, written, deleted or renamed outside `root` is a finding, as
// is any file opened that `mayOpen` (when set) does not allow.
class GuardedFiles : public test::ForwardingFiles {
 public:
  GuardedFiles(platform::FileSystem& inner, std::string root) : ForwardingFiles(inner), root_(std::move(root)) {}

  int Open(std::string_view name, platform::FileOpen how, int* dosError) override;
  int OpenShared(std::string_view name, platform::FileOpen how, int* dosError, bool* refusedLink) override;
  bool Delete(std::string_view name, int* dosError) override;
  bool Rename(std::string_view from, std::string_view to, int* dosError) override;

  // Asked with the upper-case last name of every file opened, once set.
  std::function<bool(const std::string& upperName)> mayOpen;

 private:
  void CheckOpen(std::string_view name, platform::FileOpen how);
  void CheckInside(std::string_view name, const char* action);
  std::string root_;
};

// A door on node 1 of a fixture BBS, for one fuzz input.
class FuzzWorld {
 public:
  // `bbs` is written into a fresh folder (after the caller changed it).
  explicit FuzzWorld(fixture::BbsFixture bbs);
  ~FuzzWorld();

  // Kit start-up, session and ZYP!.CTL, as the program runs them; the errorlevel
  // when that ended the program, else -1.
  int StartDoor();
  // Runs code that may end the program; the errorlevel, or -1 when it returned.
  int Run(const std::function<void()>& body) { return world.RunUntilExit(body); }

  // Host path of a file in the BBS's folders.
  std::string HostPath(std::string_view relative) const { return world.PathOf(relative); }
  void WriteHostFile(const std::string& path, std::string_view bytes) const;

  // The caller's bytes arrive `stepMs` apart from now on; the carrier drops
  // `thenMs` after the last, so that whatever the door waits for, it ends.
  void ScriptCaller(std::string_view bytes, int64_t stepMs, int64_t thenMs);

  // Findings: the local cursor outside the screen, or the caller's line dropped.
  void CheckLocalCursor() const;
  void CheckCallerConnected(std::string_view where) const;
  // The errorlevel is one of those allowed (-1: the code returned).
  static void CheckEnding(int errorlevel, std::initializer_list<int> allowed, std::string_view where);

  test::TestWorld world;
  fixture::BbsFixture bbs;
  fixture::BbsLayout layout;
  GuardedFiles files;
};

// The fixture every door target starts from: the default BBS with node 2 busy.
fixture::BbsFixture FuzzBbs();

// The printable text of a byte string for a finding's detail.
std::string Printable(std::string_view bytes);

}  // namespace zyp::fuzz

// Every target defines this (libFuzzer's entry point); the replay runner calls
// it for each corpus file when the target is built as a plain test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

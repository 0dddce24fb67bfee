// The fuzz targets' shared support.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "door/session/startup.h"
#include "online/zyp_config.h"
#include "platform/platform.h"

namespace zyp::fuzz {
namespace {

// The folder of the world in use, removed when a finding ends the run (its
// destructor does not run then), so findings leave nothing behind.
const std::string* liveFolder = nullptr;

}  // namespace

// At least one part always comes back, even for empty input or a `maxParts` of 0, so targets may
// read parts[0] unchecked. With `maxParts` 2, three texts joined by markers give the first text,
// then the other two with their marker still between them.
std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t maxParts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() + 1 < maxParts) {
    size_t at = rest.find(kPartMarker);
    if (at == std::string_view::npos) break;
    parts.emplace_back(rest.substr(0, at));
    // The marker's closing newline goes too, so it cannot also open the next marker; two full
    // markers in a row give an empty part between them.
    rest.remove_prefix(at + kPartMarker.size());
  }
  parts.emplace_back(rest);
  return parts;
}

// Empty parts keep their place, which matters where a part's position picks the file it is written
// to.
std::string JoinParts(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += kPartMarker;
    out += parts[i];
  }
  return out;
}

void Fail(std::string_view what, std::string_view detail) {
  // A string_view need not end in NUL, hence the explicit length; output still stops at a NUL
  // inside the text, so raw bytes go through Printable first.
  std::fprintf(stderr, "FUZZ FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
  std::fflush(stderr);
  if (liveFolder != nullptr) {
    // With an error code a failed removal does not throw, and the abort below is still reached.
    std::error_code ec;
    std::filesystem::remove_all(*liveFolder, ec);
  }
  std::abort();
}

// The backslash is escaped as well, so a literal \x0A in the input reads differently from a
// newline byte. The unsigned loop variable keeps 0xFF at two hex digits, within the buffer.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

namespace {

bool Writes(platform::FileOpen how) { return how != platform::FileOpen::kReadOnly; }

}  // namespace

void GuardedFiles::CheckInside(std::string_view name, const char* action) {
  std::string host;
  int error = 0;
  if (!inner_.Resolve(name, true, &host, &error)) return;  // it fails for the door too
  // The added slash keeps out siblings that share a prefix: for root /tmp/w, /tmp/w2/x is outside.
  // `root_` must therefore have no trailing slash.
  if (host.compare(0, root_.size() + 1, root_ + "/") != 0) {
    Fail(std::string("the door would ") + action + " a file outside its folders", host);
  }
}

// Runs before the call is forwarded, so a forbidden open ends the run before the file is touched.
// Reads outside the root pass unless `mayOpen` refuses them.
void GuardedFiles::CheckOpen(std::string_view name, platform::FileOpen how) {
  if (Writes(how)) CheckInside(name, "write");
  if (mayOpen && !mayOpen(UpperBaseName(name))) Fail("the door opened a file it must not", std::string(name));
}

int GuardedFiles::Open(std::string_view name, platform::FileOpen how, int* dosError) {
  CheckOpen(name, how);
  return ForwardingFiles::Open(name, how, dosError);
}

int GuardedFiles::OpenShared(std::string_view name, platform::FileOpen how, int* dosError, bool* refusedLink) {
  CheckOpen(name, how);
  return ForwardingFiles::OpenShared(name, how, dosError, refusedLink);
}

bool GuardedFiles::Delete(std::string_view name, int* dosError) {
  CheckInside(name, "delete");
  return ForwardingFiles::Delete(name, dosError);
}

bool GuardedFiles::Rename(std::string_view from, std::string_view to, int* dosError) {
  // Both ends count: the source leaves its folder and the target may be replaced.
  CheckInside(from, "rename");
  CheckInside(to, "rename onto");
  return ForwardingFiles::Rename(from, to, dosError);
}

// `files` wraps the world's own file system, so `world` must be declared before it. Only the file
// system is swapped in the installed services; the rest stay as the world set them.
FuzzWorld::FuzzWorld(fixture::BbsFixture fixtureBbs) : bbs(std::move(fixtureBbs)), files(*world.files, world.Dir()) {
  liveFolder = &world.Dir();
  platform::Services services = platform::Installed();
  services.files = &files;
  platform::Install(services);
  std::string error;
  if (!fixture::WriteBbs(bbs, world.Dir(), &error)) Fail("the fixture BBS cannot be written", error);
  // Folders changed within the last second have their listings read again at
  // every look-up (a change in the same tick could be missed): dated back, the
  // fixture's are read once, as on a BBS whose folders are not new.
  timespec past[2] = {{0, UTIME_OMIT}, {0, 0}};
  clock_gettime(CLOCK_REALTIME, &past[1]);
  past[1].tv_sec -= 10;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world.Dir())) {
    if (entry.is_directory()) utimensat(AT_FDCWD, entry.path().c_str(), past, 0);
  }
  // The recursive walk does not visit its starting folder, so that one is dated back separately.
  utimensat(AT_FDCWD, world.Dir().c_str(), past, 0);
  for (const auto& [key, value] : fixture::DoorEnvironment(bbs, world.Dir())) world.process.env[key] = value;
  layout = fixture::LayoutOf(bbs, world.Dir());
  int dosError = 0;
  if (!files.ChangeDir(layout.nodeWork, &dosError)) Fail("no node folder");
}

// Cleared before the members go, or a later Fail would follow a dangling pointer.
FuzzWorld::~FuzzWorld() { liveFolder = nullptr; }

int FuzzWorld::StartDoor() {
  return world.RunUntilExit([] {
    InitDoorKit();
    ReadZypConfig();
  });
}

void FuzzWorld::WriteHostFile(const std::string& path, std::string_view bytes) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// From 1000 ms, two bytes with `stepMs` 300 and `thenMs` 5000 arrive at 1300 and 1600, and the
// carrier drops at 6600.
void FuzzWorld::ScriptCaller(std::string_view bytes, int64_t stepMs, int64_t thenMs) {
  int64_t at = world.clock.NowMs();
  for (char c : bytes) {
    at += stepMs;
    world.line.InjectAt(at, std::string_view(&c, 1));
  }
  world.line.DropCarrierAt(at + thenMs);
}

void FuzzWorld::CheckLocalCursor() const {
  const platform::LocalConsole& console = world.console;
  const int x = console.CursorColumn(), y = console.CursorRow();
  if (x < 1 || x > kScreenColumns || y < 1 || y > console.Rows()) {
    Fail("the local cursor left the screen", std::to_string(x) + "," + std::to_string(y));
  }
}

// Looks through the whole history, so a line dropped and raised again is still a finding.
void FuzzWorld::CheckCallerConnected(std::string_view where) const {
  for (bool raised : world.line.dtrChanges) {
    if (!raised) Fail("the caller's line was dropped", where);
  }
}

void FuzzWorld::CheckEnding(int errorlevel, std::initializer_list<int> allowed, std::string_view where) {
  for (int ok : allowed) {
    if (errorlevel == ok) return;
  }
  Fail("the door ended with errorlevel " + std::to_string(errorlevel), where);
}

// Returned by value: a target changes its copy before building the FuzzWorld, which writes the
// files once in its constructor.
fixture::BbsFixture FuzzBbs() {
  fixture::BbsFixture bbs = fixture::DefaultBbs();
  bbs.userOn[2] = fixture::BusyNode(2, bbs.users[2], 28800, 0);
  bbs.userDoes[2] = "Reading mail";
  bbs.pausePrompts[1] = "1 YES 1 1\r\n>> Press ENTER <<\r\n";
  return bbs;
}

}  // namespace zyp::fuzz

// A door straight behind a TCP listener, started by the README's socat command
// line: a scripted telnet peer sees the door's own offers and has its requests
// answered at once, and Debian's telnet client is in character mode from the
// start (keys arrive one by one, nothing echoed locally).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vterm_screen.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr auto kRunLimit = 20s;
constexpr int kMenuRow = 23;

// As the README shows it; the test puts a free port in place of 2323.
constexpr char kListenerCommand[] =
    "ZYP_TELNET=negotiate socat TCP-LISTEN:2323,reuseaddr,fork EXEC:'zyp -N 8 -H 0 -T',nofork";
constexpr int kNode = 8;

constexpr uint8_t kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kLinemode = 34;

std::string Command(uint8_t verb, uint8_t option) { return {char(kIac), char(verb), char(option)}; }

// A port nothing listens on now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// True when a TCP socket listens on the port (read from the kernel's table, so
// no probe connection starts a door).
bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the header
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local.size() >= 5 && local.substr(local.size() - 5) == wanted && state == "0A") return true;
  }
  return false;
}

class TelnetE2eTest : public ::testing::Test {
 protected:
  // Writes the BBS for node 8 and starts the listener of the README.
  void StartListener() {
    fixture::BbsFixture bbs = fixture::DefaultBbs();
    bbs.node = kNode;
    bbs.doorSys.reset();
    bbs.userOn.clear();
    std::string error;
    ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
    port = FreePort();
    ASSERT_GT(port, 0);
    std::string command = kListenerCommand;
    command.replace(command.find("2323"), 4, std::to_string(port));
    test::DoorProcessOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", command};
    options.workDir = fixture::LayoutOf(bbs, folder.Path()).nodeWork;
    options.env = fixture::DoorEnvironment(bbs, folder.Path());
    // "zyp" is found on the PATH, as an installed door is.
    const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
    options.env.emplace_back("PATH", std::filesystem::path(ZYP_BINARY).parent_path().string() + ":" + path);
    options.line = test::CallerLine::kNone;
    options.console = test::LocalConsoleMode::kNone;
    listener = std::make_unique<test::DoorProcess>(options);
    ASSERT_TRUE(listener->Start(&error)) << error;
    ASSERT_TRUE(listener->WaitUntil([&] { return listener->Exited() || Listening(port); }, kRunLimit))
        << listener->Stderr();
    ASSERT_FALSE(listener->Exited()) << listener->Stderr();
  }

  test::TempFolder folder;
  int port = -1;
  std::unique_ptr<test::DoorProcess> listener;
};

// A telnet peer written out by hand: the commands it gets, the data it shows.
class ScriptedPeer {
 public:
  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~ScriptedPeer() {
    if (fd_ >= 0) close(fd_);
  }
  void Send(const std::string& bytes) { ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // Reads until the predicate holds, the time is up or the door closes.
  bool ReadUntil(const std::function<bool()>& predicate, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!predicate()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0 || closed) return predicate();
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed = true;
        continue;
      }
      Take(std::string_view(buffer, static_cast<size_t>(n)));
    }
    return true;
  }

  std::string commands;  // every IAC command, as received
  test::VtermScreen screen{test::VtermMode::kCallerCp437, 80, 25};
  bool closed = false;

 private:
  void Take(std::string_view bytes) {
    std::string data;
    for (char c : bytes) {
      const auto b = static_cast<uint8_t>(c);
      if (pending_.empty() && b != kIac) {
        data.push_back(c);
      } else if (pending_.empty()) {
        pending_.push_back(c);
      } else if (pending_.size() == 1 && b == kIac) {
        data.push_back(c);  // an escaped 255
        pending_.clear();
      } else {
        pending_.push_back(c);
        if (pending_.size() == 3) {
          commands += pending_;
          pending_.clear();
        }
      }
    }
    screen.Feed(data);
  }

  int fd_ = -1;
  std::string pending_;
};

TEST_F(TelnetE2eTest, TheDoorOffersItsOptionsAndAnswersEveryRequest) {
  ASSERT_NO_FATAL_FAILURE(StartListener());
  ScriptedPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  const std::string offers = Command(kWill, kEcho) + Command(kWill, kSga) + Command(kWill, kBinary) +
                             Command(kDo, kSga) + Command(kDo, kBinary);
  ASSERT_TRUE(peer.ReadUntil([&] { return peer.commands.size() >= offers.size(); }, kRunLimit))
      << listener->Stderr();
  EXPECT_EQ(peer.commands, offers);
  // The client accepts, and asks for what a client asks for.
  peer.commands.clear();
  peer.Send(Command(kDo, kEcho) + Command(kDo, kSga) + Command(kDo, kBinary) + Command(kWill, kSga) +
            Command(kWill, kBinary) + Command(kWill, kNaws) + Command(kDo, kTtype) + Command(kWill, kLinemode));
  const std::string refusals = Command(kDont, kNaws) + Command(kWont, kTtype) + Command(kDont, kLinemode);
  ASSERT_TRUE(peer.ReadUntil([&] { return peer.commands.size() >= refusals.size(); }, kRunLimit));
  EXPECT_EQ(peer.commands, refusals) << "only the unsupported requests are answered, each at once";
  ASSERT_TRUE(peer.ReadUntil([&] { return peer.screen.RowText(kMenuRow).find(" EXiT ") != std::string::npos; },
                             kRunLimit))
      << peer.screen.Text() << "\n" << listener->Stderr();
  peer.Send("\r");
  ASSERT_TRUE(peer.ReadUntil([&] { return peer.closed; }, kRunLimit)) << "the door ends with the call";
  EXPECT_EQ(peer.commands, refusals) << "no further negotiation";
}

TEST_F(TelnetE2eTest, DebiansTelnetClientIsInCharacterModeAtOnce) {
  const char* telnet = "/usr/bin/telnet";
  ASSERT_TRUE(std::filesystem::exists(telnet)) << "Debian's telnet is missing: scripts/test installs it (scripts/packages)";
  ASSERT_NO_FATAL_FAILURE(StartListener());
  test::DoorProcessOptions options;
  options.program = telnet;
  options.args = {"127.0.0.1", std::to_string(port)};
  options.line = test::CallerLine::kPty;  // the client's own terminal is the caller's screen
  options.lineInEnvironment = false;
  options.console = test::LocalConsoleMode::kNone;
  test::DoorProcess client(options);
  std::string error;
  ASSERT_TRUE(client.Start(&error)) << error;
  const test::VtermScreen& screen = client.CallerScreen();
  ASSERT_TRUE(client.WaitUntil([&] { return client.Exited() || screen.RowText(kMenuRow).find(" EXiT ") != std::string::npos; },
                               kRunLimit))
      << screen.Text() << "\n" << listener->Stderr();
  ASSERT_FALSE(client.Exited());
  const int view = static_cast<int>(screen.RowText(kMenuRow).find(" ViEW USER ")) + 2;
  const uint8_t unselected = screen.Cell(view, kMenuRow).Attr();
  const std::string before = screen.Text();
  // A key without Enter reaches the door at once (no line mode), and the
  // client echoes nothing itself (the door echoes).
  client.SendCaller("x\x1b[C");
  ASSERT_TRUE(client.WaitUntil([&] { return screen.Cell(view, kMenuRow).Attr() != unselected; }, kRunLimit))
      << screen.Text();
  const std::string after = screen.Text();
  EXPECT_EQ(std::count(after.begin(), after.end(), 'x'), std::count(before.begin(), before.end(), 'x')) << after;
  client.SendCaller("\x1b[D\r");  // back to " EXiT ", and Enter
  EXPECT_TRUE(client.WaitUntil([&] { return client.Exited() || screen.Contains("Connection closed"); }, kRunLimit))
      << screen.Text();
}

TEST(TelnetDocs, TheReadmeAndTheManualPageShowTheListenerCommandTheTestRuns) {
  const std::string readme = test::ReadWholeFile(std::string(ZYP_SOURCE_DIR) + "/README.md");
  EXPECT_NE(readme.find("    " + std::string(kListenerCommand) + "\n"), std::string::npos);
  std::string roff;
  for (char c : std::string(kListenerCommand)) roff += c == '-' ? std::string("\\-") : std::string(1, c);
  const std::string manual = test::ReadWholeFile(std::string(ZYP_SOURCE_DIR) + "/docs/man/zyp.1");
  EXPECT_NE(manual.find(roff + "\n"), std::string::npos) << roff;
}

}  // namespace
}  // namespace zyp

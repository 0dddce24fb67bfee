// The ways Linux BBSes start a native door, end to end: each row is a command
// line exactly as the README shows it (the BBS's environment, RA and ZYP_HOME,
// added), run on a fixture BBS with the caller where that way puts it. A door
// that starts must be on the right node (its USERON.BBS record, its USERDOES
// file) and talk to the caller on the right line; a way that names no usable
// node or line must end with errorlevel 1 and say why, and never run on.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "door/session/bbs_records.h"
#include "door/session/node_exchange.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace zyp {
namespace {

using namespace std::chrono_literals;
constexpr auto kRunLimit = 20s;
constexpr int kMenuRow = 23;

enum class DropFiles : uint8_t {
  kExitInfoAndDoorSys,  // EXITINFO.BBS and a DOOR.SYS naming the node
  kExitInfoOnly,
  kExitInfoAndDoor32Sys,
  kExitInfoAndDoor32SysLf,  // DOOR32.SYS with LF line ends
  kAllThree,
  kDoorSysOnly,  // no EXITINFO.BBS
};

struct Convention {
  const char* name;
  const char* readme;  // the command line as the README shows it
  DropFiles files;
  int door32Handle;     // the line DOOR32.SYS names (comm type 2, telnet)
  test::CallerLine line;
  int lineFd;           // where the caller's socket is (0: standard input and output)
  int node;             // the node the door must run on; 0: it must stop
  const char* message;  // what it says when it stops
};

// The node every drop file names, when it names one: DOOR.SYS 5, DOOR32.SYS 4.
constexpr int kDoorSysNode = 5;
constexpr int kDoor32Node = 4;

const Convention kConventions[] = {
    {"caller on standard input and output", "zyp -N 2", DropFiles::kExitInfoOnly, 0, test::CallerLine::kPty, 0, 2,
     nullptr},
    {"inherited socket", "zyp -N 3 -H 5", DropFiles::kExitInfoOnly, 0, test::CallerLine::kSocket, 5, 3, nullptr},
    {"inherited telnet socket, as /N%# and /H%H", "zyp /N3 /H5 /T", DropFiles::kExitInfoOnly, 0,
     test::CallerLine::kSocket, 5, 3, nullptr},
    {"DOOR32.SYS with CR LF", "zyp", DropFiles::kExitInfoAndDoor32Sys, 5, test::CallerLine::kSocket, 5, kDoor32Node,
     nullptr},
    {"DOOR32.SYS with LF", "zyp", DropFiles::kExitInfoAndDoor32SysLf, 5, test::CallerLine::kSocket, 5, kDoor32Node,
     nullptr},
    {"DOOR.SYS node, line from the environment", "ZYP_LINE=socket:3 zyp", DropFiles::kExitInfoAndDoorSys, 0,
     test::CallerLine::kSocket, 3, kDoorSysNode, nullptr},
    {"the environment over DOOR32.SYS, DOOR.SYS over DOOR32.SYS", "ZYP_LINE=socket:3 zyp", DropFiles::kAllThree, 7,
     test::CallerLine::kSocket, 3, kDoorSysNode, nullptr},
    {"the command line over both", "ZYP_LINE=socket:9 zyp -N 7 -H 3", DropFiles::kAllThree, 8,
     test::CallerLine::kSocket, 3, 7, nullptr},
    {"node 256", "zyp -N 256 -H 3", DropFiles::kExitInfoOnly, 0, test::CallerLine::kSocket, 3, 0,
     "! NODE NUMBER 256 OUT OF RANGE 1-255 (-N)"},
    {"no node on a BBS of three lines", "zyp -H 3", DropFiles::kExitInfoOnly, 0, test::CallerLine::kSocket, 3, 0,
     "! NO NODE NUMBER FOR 3 LINES: START THE DOOR WITH -N <NODE>"},
    {"socket:3 without descriptor 3", "ZYP_LINE=socket:3 zyp -N 2", DropFiles::kExitInfoOnly, 0,
     test::CallerLine::kNone, 3, 0,
     // Not open, or open only as one of the door's own files: either way not inherited.
     "! socket:3: line cannot be opened (descriptor 3 "},
    {"DOOR.SYS only, a caller on the line", "ZYP_LINE=socket:3 zyp", DropFiles::kDoorSysOnly, 0,
     test::CallerLine::kSocket, 3, 0, "! EXITINFO.BBS MISSING FOR THE CALLER ON socket:3 (FROM the environment)"},
};

void PrintTo(const Convention& c, std::ostream* os) { *os << c.name; }

// A README command line: the variable settings before the program, the program, its parameters.
struct CommandLine {
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> args;
};
CommandLine Parse(const std::string& line) {
  CommandLine out;
  std::istringstream words(line);
  bool program = false;
  for (std::string word; words >> word;) {
    const size_t equals = word.find('=');
    if (!program && equals != std::string::npos) {
      out.env.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    } else if (!program) {
      EXPECT_EQ(word, "zyp") << line;
      program = true;
    } else {
      out.args.push_back(word);
    }
  }
  return out;
}

UserOnRecord RecordOfNode(const std::string& userOn, int node) {
  UserOnRecord record;
  const size_t at = static_cast<size_t>(node - 1) * UserOnRecord::kSize;
  for (size_t i = 0; i < UserOnRecord::kSize && at + i < userOn.size(); ++i) {
    record.bytes[i] = static_cast<uint8_t>(userOn[at + i]);
  }
  return record;
}

class ConventionE2eTest : public ::testing::TestWithParam<Convention> {};

TEST_P(ConventionE2eTest, StartsOnTheRightNodeAndLineOrSaysWhyNot) {
  const Convention& c = GetParam();
  fixture::BbsFixture bbs = fixture::DefaultBbs();
  const UserRecord caller = bbs.users[1];
  bbs.userOn.clear();  // the door writes its own record
  bbs.node = c.node > 0 ? c.node : 2;
  bbs.doorSys.reset();
  if (c.files == DropFiles::kDoorSysOnly) bbs.exitInfo.reset();
  if (c.files == DropFiles::kExitInfoAndDoorSys || c.files == DropFiles::kAllThree || c.files == DropFiles::kDoorSysOnly) {
    bbs.doorSys = fixture::StandardDoorSys(1, 38400, kDoorSysNode, 38400, caller);
  }
  if (c.files == DropFiles::kExitInfoAndDoor32Sys || c.files == DropFiles::kExitInfoAndDoor32SysLf ||
      c.files == DropFiles::kAllThree) {
    bbs.door32Sys = fixture::Door32SysLines(2, c.door32Handle, caller, "1", kDoor32Node);
    bbs.door32SysLf = c.files == DropFiles::kExitInfoAndDoor32SysLf;
  }
  test::TempFolder folder;
  std::string error;
  ASSERT_TRUE(fixture::WriteBbs(bbs, folder.Path(), &error)) << error;
  const fixture::BbsLayout layout = fixture::LayoutOf(bbs, folder.Path());

  const CommandLine command = Parse(c.readme);
  test::DoorProcessOptions options;
  options.program = ZYP_BINARY;
  options.args = command.args;
  options.workDir = layout.nodeWork;
  options.env = fixture::DoorEnvironment(bbs, folder.Path());
  options.env.insert(options.env.end(), command.env.begin(), command.env.end());
  options.line = c.line;
  options.lineFd = c.lineFd;
  options.lineInEnvironment = false;  // the command line says where the caller is
  options.console = test::LocalConsoleMode::kUnset;
  test::DoorProcess door(options);
  ASSERT_TRUE(door.Start(&error)) << error;

  if (c.node == 0) {
    EXPECT_EQ(door.WaitExit(kRunLimit), 1) << door.Stderr();
    const size_t at = door.Stderr().find(c.message);
    EXPECT_NE(at, std::string::npos) << door.Stderr();
    EXPECT_EQ(door.Stderr().find("\nErrorlevel 1", at), door.Stderr().find('\n', at)) << "the errorlevel on the next line";
    EXPECT_EQ(door.CallerBytes(), "") << "the caller sees nothing of it";
    EXPECT_EQ(test::ReadWholeFile(layout.bbs + kUserOnBbs), "") << "no node's record is touched";
    return;
  }

  const std::string userDoes = layout.semaphore + NodeFileName(NodeFile::kUserDoes, c.node);
  ASSERT_TRUE(door.WaitUntil(
      [&] {
        return door.Exited() || (door.CallerScreen().RowText(kMenuRow).find(" EXiT ") != std::string::npos &&
                                 std::filesystem::exists(userDoes));
      },
      kRunLimit))
      << "caller:\n" << door.CallerScreen().Text() << "\nstderr:\n" << door.Stderr();
  ASSERT_FALSE(door.Exited()) << door.Stderr();
  const std::string userOn = test::ReadWholeFile(layout.bbs + kUserOnBbs);
  ASSERT_EQ(userOn.size(), static_cast<size_t>(c.node) * UserOnRecord::kSize) << "the records up to its node";
  const UserOnRecord mine = RecordOfNode(userOn, c.node);
  EXPECT_EQ(mine.UserName(), caller.Name());
  EXPECT_EQ(mine.Node(), c.node);
  EXPECT_EQ(mine.StatusText(), "VaRgO!ZYP");
  for (int other = 1; other < c.node; ++other) EXPECT_EQ(RecordOfNode(userOn, other).UserName(), "") << other;
  EXPECT_EQ(test::ReadWholeFile(userDoes), "WATCHiNG THiS FiNE SCREEN :-)\r\n");

  door.SendCaller("\r");  // " EXiT "
  EXPECT_EQ(door.WaitExit(kRunLimit), 0) << door.Stderr();
  EXPECT_FALSE(std::filesystem::exists(userDoes));
  EXPECT_EQ(door.Stderr(), "") << "nothing went wrong";
}

std::string ConventionName(const ::testing::TestParamInfo<Convention>& info) {
  std::string name;
  bool upper = true;
  for (char c : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}
INSTANTIATE_TEST_SUITE_P(Conventions, ConventionE2eTest, ::testing::ValuesIn(kConventions), ConventionName);

// The README's example command lines are the ones run here, and each of them is
// in the manual page's examples too.
TEST(ConventionDocs, TheReadmeAndTheManualPageShowTheCommandLinesTheTestsRun) {
  const std::string readme = test::ReadWholeFile(std::string(ZYP_SOURCE_DIR) + "/README.md");
  const std::string manual = test::ReadWholeFile(std::string(ZYP_SOURCE_DIR) + "/docs/man/zyp.1");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (const Convention& c : kConventions) {
    if (c.node == 0) continue;  // the refusals are not examples to follow
    EXPECT_NE(readme.find("    " + std::string(c.readme) + "\n"), std::string::npos) << c.readme;
    std::string roff;
    for (char ch : std::string(c.readme)) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(manual.find(roff + "\n"), std::string::npos) << roff;
  }
}

}  // namespace
}  // namespace zyp

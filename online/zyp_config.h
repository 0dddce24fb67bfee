// ZYP!.CTL, the sysop's configuration of the node viewer: the layout of the node
// list, the idle and activity texts, the prompts, class colours, the co-sysop
// rule, the extra menu entry, status-text replacements and semaphore texts.
// Read once at start-up into ZypConfig; nothing writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/session/door_session.h"

namespace zyp {

// The configuration file, in the program's own directory.
inline constexpr const char* kZypCtl = "ZYP!.CTL";
// This node's status text in USERON.BBS while the door runs.
inline constexpr const char* kZypStatusText = "VaRgO!ZYP";

// Key names as they are written in ZYP!.CTL.
namespace ctl {
inline constexpr const char* kStatusNameKeys[8] = {"ONLINE", "FILES",        "MESSAGES",   "DOOR",
                                                   "SYSCHAT", "QUESTIONAIRE", "CONFERENCE", "NWUSERFORM"};
inline constexpr const char* kAnsi = "ANSI";
inline constexpr const char* kExternal = "EXTERNAL";
inline constexpr const char* kCoSysopLevel = "COSYSOPLVL";
inline constexpr const char* kCoSysopFlag = "COSYSOPFLAG";
inline constexpr const char* kUserDoes = "USERDOES";
inline constexpr const char* kNotBusy = "NOTBUSY";
inline constexpr const char* kViewNode = "VIEWNODE";
inline constexpr const char* kMessiNode = "MESSINODE";
inline constexpr const char* kColors = "COLORS";
inline constexpr const char* kLocalSpeed = "LOCALSPEED";
inline constexpr const char* kLines = "LINES";
inline constexpr const char* kStartY = "STARTY";
inline constexpr const char* kLightbarY = "LIGHTBARY";
inline constexpr const char* kNodeX = "NODEX";
inline constexpr const char* kHandleX = "HANDLEX";
inline constexpr const char* kHandleLen = "HANDLELEN";
inline constexpr const char* kInfoX = "INFOX";
inline constexpr const char* kInfoLen = "INFOLEN";
inline constexpr const char* kLocationX = "LOCATIONX";
inline constexpr const char* kLocationLen = "LOCATIONLEN";
inline constexpr const char* kSpeedX = "SPEEDX";
inline constexpr const char* kSpeedLen = "SPEEDLEN";
inline constexpr const char* kUserDoesX = "USERDOESX";
inline constexpr const char* kUserDoesLen = "USERDOESLEN";
// Idle-text tables: the key is followed by the node number 0 to 10; the
// colour key is the same name followed by "CLR".
inline constexpr const char* kIdleHandle = "IDLEHANDLE";
inline constexpr const char* kIdleInfo = "IDLEINFO";
inline constexpr const char* kIdleLoc = "IDLELOC";
inline constexpr const char* kIdleSpeed = "IDLESPEED";
inline constexpr const char* kIdleUDoes = "IDLEUDOES";
inline constexpr const char* kColorSuffix = "CLR";
inline constexpr const char* kReplace = "REPLACE";
inline constexpr const char* kSema2UDoes = "SEMA2UDOES";
}  // namespace ctl

// Field maximums.
inline constexpr size_t kStatusNameMax = 20;
inline constexpr size_t kAnsiFileMax = 79;
inline constexpr size_t kExternalTextMax = 20;
inline constexpr size_t kExternalCommandMax = 79;
inline constexpr size_t kCoSysopLevelMax = 5;
inline constexpr size_t kCoSysopFlagMax = 2;
inline constexpr size_t kUserDoesTextMax = 70;
inline constexpr size_t kPromptMax = 80;
inline constexpr size_t kLocalSpeedMax = 10;
inline constexpr size_t kReplaceTextMax = 20;
inline constexpr size_t kSemaphoreFileMax = 79;
inline constexpr size_t kSemaphoreTextMax = 65;
inline constexpr size_t kMaxReplacements = 50;
inline constexpr size_t kMaxSemaphoreTexts = 50;
inline constexpr size_t kIdleTextMax = 30;
inline constexpr size_t kIdleSpeedMax = 10;
inline constexpr size_t kIdleUDoesMax = 80;
inline constexpr int kMaxLines = 10;

// Texts for a node without a caller, for one column: entry 0 for every node,
// entries 1 to 10 for one node each, and the colours they are drawn in.
struct IdleTexts {
  std::array<std::string, kMaxLines + 1> texts;
  ColorPair color;
  // Entry n, or entry 0 when entry n is empty.
  const std::string& ForNode(int node) const;
};

// A custom status text shown as another text.
struct Replacement {
  std::string from;
  std::string to;
};

// A text shown on an idle node while a file exists in the semaphore directory.
struct SemaphoreText {
  uint8_t node = 0;
  std::string file;
  std::string text;
};

struct ZypConfig {
  // Activity texts of busy nodes with status 0 to 7.
  std::array<std::string, 8> statusNames;
  std::string ansiFile;         // screen shown under the node list
  std::string externalText;     // the extra menu entry's text
  std::string externalCommand;  // and the command it runs
  std::string coSysopLevel;
  std::string coSysopFlag;
  std::string userDoes;     // this node's activity text while the menu waits
  std::string notBusy;      // notice for a chosen node without a caller
  std::string viewNode;     // prompt of the view-user node choice
  std::string messageNode;  // prompt of the online-message node choice
  // In the order of classColors: other characters, digits, upper case, lower
  // case and space, characters 128-255, then the common background.
  std::array<uint8_t, 6> colors{};
  std::string localSpeed;

  // Layout of the node list.
  uint8_t lines = 0;
  uint8_t startY = 0;
  uint8_t lightbarY = 0;
  uint8_t nodeX = 0;
  uint8_t handleX = 0, handleLen = 0;
  uint8_t infoX = 0, infoLen = 0;
  uint8_t locationX = 0, locationLen = 0;
  uint8_t speedX = 0, speedLen = 0;
  uint8_t userDoesX = 0, userDoesLen = 0;

  IdleTexts idleHandle, idleInfo, idleLoc, idleSpeed, idleUDoes;

  std::vector<Replacement> replacements;
  std::vector<SemaphoreText> semaphoreTexts;
};

// The configuration of this run.
const ZypConfig& ZypSettings();
// Back to the empty record (start-up and tests).
void ResetZypConfig();

// Opens the session, reads ZYP!.CTL from the program's directory, checks the
// layout, turns the status line on, writes this node's USERON.BBS record and
// sets the class colours. Ends the program when the file is missing or cannot
// be opened (errorlevel 1) or a layout number is out of range (errorlevel 0).
void ReadZypConfig();

// The defaults, set before the file is read.
ZypConfig DefaultZypConfig();
// Applies one line of ZYP!.CTL. False when the line sets nothing: a comment, no
// key, or a key the reader does not know (the reader ignores such lines).
bool ApplyZypConfigLine(ZypConfig& config, std::string_view line);

// What the value of a key is.
enum class CtlKeyForm : uint8_t {
  kText,           // a text, cut to `maxLength`
  kNumber,         // a number stored in one byte; `low` to `high` when range-checked
  kIdleText,       // the key followed by a node number 0 to 10: a text, cut to `maxLength`
  kIdleColor,      // background,foreground of an idle-text column
  kColors,         // the six class colours
  kExternal,       // menu text:command
  kReplace,        // from:to, one entry per line
  kSemaphoreText,  // node:file:text, one entry per line
};

// One key of ZYP!.CTL as the reader knows it, for the manual page and for
// checking configuration files.
struct CtlKeyInfo {
  std::string name;
  CtlKeyForm form = CtlKeyForm::kText;
  size_t maxLength = 0;      // texts
  std::string defaultValue;  // texts and numbers as the reader sets them before the file
  int low = 0, high = -1;    // the layout check's range; high < low: not checked
};
// Every key the reader stores, from the tables it reads the file with.
std::vector<CtlKeyInfo> ZypConfigKeys();
// The key of the first layout number out of range, or nullptr when all are fine.
const char* FirstRangeError(const ZypConfig& config);

}  // namespace zyp

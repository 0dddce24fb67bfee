// The main menu loop, its light bar and entry table, the co-sysop rule and the
// closing banner.
#include "online/main_menu.h"

#include "common/pc_keys.h"
#include "common/text.h"
#include "door/console/shell.h"
#include "door/input/key_input.h"
#include "door/output/output.h"
#include "door/output/text_display.h"
#include "door/session/door_session.h"
#include "door/session/node_files.h"
#include "online/kick.h"
#include "online/node_list.h"
#include "online/online_message.h"
#include "online/view_user.h"
#include "online/zyp_config.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr uint8_t kSelectedColor = 79;  // white on red
constexpr uint8_t kEntryColor = 8;      // dark grey on black
constexpr int kKickShift = 6;
constexpr int kBannerRow = 23;
constexpr int kBannerStepUnits = 2;
constexpr const char* kClosingText = "\xFA\xFA\xFA THANX 4 USiNG VARGO! ZYP v1.3c \xFA\xFA\xFA";

struct MenuState {
  MenuItems items;
  int selected = 1;
  int32_t lastRefresh = 0;
};
MenuState menu;

// The entry table before set-up: three entries in use, the two spare ones at column 61.
MenuItems InitialItems() {
  MenuItems table;
  table.items[0] = {kMenuExit, 25};
  table.items[1] = {kMenuViewUser, 32};
  table.items[2] = {kMenuOnlineMessage, 44};
  table.items[3] = {"", 61};
  table.items[4] = {"", 61};
  table.count = 3;
  return table;
}

void ShiftColumns(MenuItems& table, int upTo, int by) {
  for (int i = 0; i < upTo; ++i) table.items[i].column = static_cast<uint8_t>(table.items[i].column + by);
}

// The row of the light bar, the prompts and the notices.
int MenuRow() { return ZypSettings().lightbarY; }

// Runs the sysop's extra program and puts the screen back; the node list comes
// back with the next 2-second refresh, as the refresh time is left as it was.
void RunExternalEntry() {
  const ZypConfig& config = ZypSettings();
  std::string program, parameters;
  SplitExternalCommand(config.externalCommand, &program, &parameters);
  DeleteUserDoes();
  (void)RunExternal(program, parameters);
  ForceColor(0);
  ClearScreen();
  WriteUserOn(kZypStatusText);
  WriteUserDoes(config.userDoes);
  if (!config.ansiFile.empty()) ShowTextFile(config.ansiFile);
  DrawMenuBar(true);
  ResendNodeList();
}

// After an action: the list, the bar and this node's activity text come back.
void AfterAction() {
  ResendNodeList();
  RefreshNodeList();
  DrawMenuBar(true);
  WriteUserDoes(ZypSettings().userDoes);
}

}  // namespace

MenuItems BuildMenuItems(std::optional<std::string_view> externalText, bool kickEntry) {
  MenuItems table = InitialItems();
  if (externalText.has_value()) {
    int half = static_cast<int>(externalText->size() / 2);
    table.items[table.count].text = std::string(*externalText);
    ++table.count;
    ShiftColumns(table, table.count, -half);
    // The spare entry after the external one makes room for the longer bar.
    table.items[table.count].column = static_cast<uint8_t>(table.items[table.count].column + half + 1);
  }
  if (kickEntry) {
    table.items[table.count].text = kMenuKickUser;
    ++table.count;
    ShiftColumns(table, table.count, -kKickShift);
  }
  return table;
}

void SplitExternalCommand(std::string_view command, std::string* program, std::string* parameters) {
  size_t blank = command.find(' ');
  size_t programLength = blank == std::string_view::npos ? command.size() : blank + 1;
  *program = std::string(command.substr(0, programLength));
  std::string_view rest = command.substr(programLength);
  *parameters = std::string(rest.substr(0, std::min(rest.size(), kMaxText)));
}

namespace {

// An entry as a plain caller sees it selected: its margins made brackets.
std::string MarkedEntry(const std::string& text) {
  if (text.size() >= 2 && text.front() == ' ' && text.back() == ' ') {
    return "[" + text.substr(1, text.size() - 2) + "]";
  }
  return "[" + text + "]";
}

// A plain caller's bar: each entry at its column, the selected one marked.
void DrawPlainMenuBar(bool newLine) {
  if (newLine) {
    GotoRowStart(MenuRow());
  } else {
    OutRaw("\r");
  }
  for (int i = 1; i <= menu.items.count; ++i) {
    const MenuItem& item = menu.items.items[i - 1];
    const int blanks = item.column - platform::Console().WhereX();
    if (blanks > 0) OutRaw(std::string(static_cast<size_t>(blanks), ' '));
    OutText(i == menu.selected ? MarkedEntry(item.text) : item.text);
  }
}

}  // namespace

void DrawMenuBar(bool clearRow) {
  if (PlainCaller()) {
    DrawPlainMenuBar(clearRow);
    return;
  }
  int row = MenuRow();
  GotoXY(1, row);
  SetColor(0);
  if (clearRow) {
    ClearToEol();
  } else {
    OutRaw(" ");
  }
  for (int i = 1; i <= menu.items.count; ++i) {
    const MenuItem& item = menu.items.items[i - 1];
    GotoXY(item.column, row);
    SetColor(i == menu.selected ? kSelectedColor : kEntryColor);
    OutText(item.text);
    GotoXY(1, row);
  }
}

bool RefreshNodeList() {
  const bool sentAsLines = DrawNodeList(true);
  menu.lastRefresh = platform::HundredthsNow();
  GotoXY(1, MenuRow());
  return sentAsLines;
}

bool IsCoSysop() {
  const DoorSession& s = Session();
  const ZypConfig& config = ZypSettings();
  if (s.localSession) return true;
  if (!config.coSysopLevel.empty() && TextToWord(config.coSysopLevel) > s.user.Security()) return false;
  if (config.coSysopFlag.empty()) return true;
  int set = 0;
  switch (config.coSysopFlag[0]) {
    case 'B': set = 1; break;
    case 'C': set = 2; break;
    case 'D': set = 3; break;
    default: set = 0; break;
  }
  int flag = config.coSysopFlag.size() >= 2 ? TextToWord(config.coSysopFlag.substr(1, 1)) : 1;
  if (flag < 1 || flag > 8) flag = 1;
  return (s.user.FlagSet(set) >> (flag - 1)) & 1;
}

void ShowClosingBanner(std::string_view text) {
  std::string banner = " " + std::string(text) + " ";
  int x = 40 - static_cast<int>(banner.size() / 2);
  int y = MenuRow();
  if (PlainCaller()) {
    // A teletype would show every step as more letters.
    GotoRowStart(y);
    OutText(RepeatChar(' ', x - 1) + banner);
    return;
  }
  GotoXY(1, y);
  ClearToEol();
  GotoXY(x, y);
  OutText("@X08" + banner + "@X00  ");
  for (size_t i = 2; i <= banner.size(); ++i) {
    platform::RetraceDelay(kBannerStepUnits);
    GotoXY(x + static_cast<int>(i) - 2, y);
    OutText(std::string("@X08") + banner[i - 2] + "@X0F" + banner[i - 1]);
  }
}

void MainMenu() {
  const ZypConfig& config = ZypSettings();
  WriteUserDoes(config.userDoes);
  ForceColor(0);
  ClearScreen();
  if (!config.ansiFile.empty()) ShowTextFile(config.ansiFile);

  std::optional<std::string_view> external;
  if (!config.externalCommand.empty()) external = config.externalText;
  menu.items = BuildMenuItems(external, IsCoSysop());
  menu.selected = 1;
  RefreshNodeList();
  DrawMenuBar(true);

  KeyEvent key;
  do {
    // Sleep no longer than the next refresh is due (or the countdown second it shares).
    platform::WakeWithin(
        ShareInactivityTick(platform::HundredthsUntil(menu.lastRefresh, kRefreshHundredths), kRefreshShareWindow));
    GetMenuKey(key);
    if (key.Code() == kKeyRight) {
      menu.selected = menu.selected >= menu.items.count ? 1 : menu.selected + 1;
      DrawMenuBar(false);
    } else if (key.Code() == kKeyLeft) {
      menu.selected = menu.selected <= 1 ? menu.items.count : menu.selected - 1;
      DrawMenuBar(false);
    }
    if (key.ch == kEnter && (menu.selected == 2 || menu.selected == 3)) {
      if (menu.selected == 2) {
        ViewUser();
      } else {
        SendOnlineMessage();
      }
      AfterAction();
    }
    const std::string& chosen = menu.items.items[menu.selected - 1].text;
    if (key.ch == kEnter && chosen == kMenuKickUser) {
      KickUser();
      AfterAction();
    }
    if (key.ch == kEnter && external.has_value() && chosen == *external) RunExternalEntry();
    // A plain caller's table came anew above the bar: the bar follows it.
    if (platform::IntervalPassed(menu.lastRefresh, kRefreshHundredths) && RefreshNodeList()) DrawMenuBar(true);
  } while (!(key.ch == kEnter && menu.selected == 1));

  ShowClosingBanner(kClosingText);
  GotoXY(1, kBannerRow);
}

const MenuItems& CurrentMenuItems() { return menu.items; }
int SelectedMenuItem() { return menu.selected; }

void ResetMainMenu() {
  menu = MenuState{};
  menu.items = InitialItems();
}

}  // namespace zyp

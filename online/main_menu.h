// The main menu: the one-row light bar under the node list with its entries
// (the co-sysop's kick entry, the sysop's extra program entry), the node list's
// 2-second refresh while the menu waits, the co-sysop rule and the closing banner.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zyp {

inline constexpr int kMenuMaxItems = 5;
inline constexpr const char* kMenuExit = " EXiT ";
inline constexpr const char* kMenuViewUser = " ViEW USER ";
inline constexpr const char* kMenuOnlineMessage = " ONLiNE MESSAGE ";
inline constexpr const char* kMenuKickUser = " KICK USER ";
// Hundredths of a second between two redraws of the node list.
inline constexpr int32_t kRefreshHundredths = 200;
// A refresh waits up to this long for the inactivity countdown's next second,
// so one wake-up serves both and a door with a time-out wakes once a second.
inline constexpr int32_t kRefreshShareWindow = 100;

struct MenuItem {
  std::string text;
  uint8_t column = 0;  // start column, from 1
};

// The menu's entries and how many are in use.
struct MenuItems {
  std::array<MenuItem, kMenuMaxItems> items;
  int count = 0;
};

// The entry table: the three fixed entries, then the external entry when its
// text is given, then the kick entry, each moving the others to keep the bar centred.
MenuItems BuildMenuItems(std::optional<std::string_view> externalText, bool kickEntry);

// Splits an external command at its first blank: the program keeps the blank,
// the parameters are what follows (a command without a blank is all program).
void SplitExternalCommand(std::string_view command, std::string* program, std::string* parameters);

// The menu loop; returns when the caller chooses " EXiT ", after the closing banner.
void MainMenu();
// Draws the menu row; without clearRow only the entries are redrawn. A plain
// caller, who sees no highlight, gets the bar as a line with the selected
// entry in brackets: on a new line, or (without clearRow) over the last one.
void DrawMenuBar(bool clearRow);
// Redraws the node list with its numbers and notes the time; true when a
// plain caller got the table as new lines (see DrawNodeList).
bool RefreshNodeList();
// True for the sysop's local session and for callers that meet the co-sysop
// level and flag of ZYP!.CTL (both empty: everybody).
bool IsCoSysop();
// Animates a text on the menu row: dark grey, with a bright character running
// over it (a plain caller's teletype gets the text once).
void ShowClosingBanner(std::string_view text);

// The entries and the selection of the running menu (for tests).
const MenuItems& CurrentMenuItems();
int SelectedMenuItem();

// Module state back to its start.
void ResetMainMenu();

}  // namespace zyp

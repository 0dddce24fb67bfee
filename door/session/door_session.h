// The door kit's one global state: paths, the images of the BBS's files, the
// caller and the line, terminal modes, colours, time and input counters, and the
// sysop's switches. Filled by the start-up and read by every module of the kit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/screen_image.h"
#include "door/session/bbs_records.h"

namespace zyp {

// Foreground then background, as colour settings are stored.
struct ColorPair {
  uint8_t fg = 0;
  uint8_t bg = 0;
  uint8_t Attr() const { return static_cast<uint8_t>(fg + 16 * bg); }
  bool operator==(const ColorPair&) const = default;
};

// How text reaches the caller's terminal: code page 437 bytes, or their glyphs in UTF-8.
enum class CallerCharset : uint8_t { kCp437, kUtf8 };

struct DoorSession {
  // Paths and BBS images.
  std::string raPath;         // BBS home directory, ending in a backslash
  std::string textPath;       // display text files
  std::string msgBasePath;    // USERS.BBS
  std::string semaphorePath;  // semaphores and node files
  std::string homePath;       // the program's own directory
  std::string dropPath;       // prefix of EXITINFO.BBS (empty: the current directory)
  std::string eventsPath;     // prefix of EVENTS.RA (empty: the current directory)
  ConfigRa config;
  SysInfo sysInfo;
  LanguageRecord languageInfo;
  ModemInfo modemInfo;
  ExitInfo exitInfo;
  UserRecord user;
  LimitsRecord limitsInfo;
  EventRecord eventInfo;
  std::string nextEventDay;
  uint16_t minutesToEvent = 0;
  std::string pageStatus = "1";

  // Caller, line and node.
  uint16_t baudRate = 0;
  uint8_t comPort = 0;
  uint8_t nodeNumber = 0;
  bool remoteLink = false;
  bool localSession = false;
  bool sessionOpen = false;
  bool errorFree = false;
  bool iemsiLogin = false;
  bool printerOn = false;
  bool localScreenOn = false;
  uint16_t downloadLimitK = 0;
  std::string lineSetting;  // the caller's line as its setting names it ("socket:3" ...)
  CallerCharset callerCharset = CallerCharset::kCp437;

  // Terminal and output.
  bool plainMode = true;
  bool ansiMode = false;
  bool avatarMode = false;
  bool ripMode = false;
  uint16_t screenLength = 24;
  uint8_t currentFg = 7;
  uint8_t currentBg = 0;
  bool localOutputOff = false;
  std::array<uint8_t, 6> classColors{};
  ColorPair inputFillColor;
  uint16_t savedCursorX = 0, savedCursorY = 0;
  uint8_t savedFg = 0, savedBg = 0;
  ScreenImage sysopScreen;

  // Time and input.
  uint16_t minutesLeft = 0;
  int16_t freeMinutes = 0;
  bool clockRunning = true;
  uint16_t lastMinute = 0;
  int32_t lastStatusRefresh = 0;
  uint16_t inactivityLeft = 0;
  int32_t lastSecondTick = 0;
  bool releaseIdleTime = false;

  // Sysop console and application switches.
  bool statusLineOn = false;
  bool passwordView = false;
  bool logEnabled = false;
  struct LaunchOptions {
    uint16_t first = 519, second = 65535;
    uint8_t third = 1;
  } launchOptions;
  // The exit procedure that was installed before the kit's; the kit's puts it back.
  void (*previousExitProc)() = nullptr;
  // The text mode (rows) the local screen had at start, restored on the way out.
  int startRows = 25;
};

// The session of this run.
DoorSession& Session();
// Back to the start values (start-up and tests).
void ResetSession();

}  // namespace zyp

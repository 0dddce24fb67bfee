// The sysop's hotkeys.
#include "door/input/hotkeys.h"

#include "common/pc_keys.h"
#include "common/text.h"
#include "door/console/shell.h"
#include "door/console/status_line.h"
#include "door/console/sysop_chat.h"
#include "door/console/user_editor.h"
#include "door/output/output.h"
#include "door/output/prompts.h"
#include "door/output/screen_repaint.h"
#include "door/output/text_display.h"
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/file_access.h"
#include "door/session/hangup.h"
#include "door/session/local_text.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr uint16_t kMostMinutes = 32000;
constexpr int kLockOutTicks = 25;

// Puts the local screen back into the text mode it had at start. Setting the
// mode clears the screen and gives the window the whole screen again, the
// status line's rows included, also when the row count did not change.
void RestoreStartMode() { platform::Console().SetRows(Session().startRows); }

// Ctrl-Up and Ctrl-Down: one minute more or less, on page 1.
void ChangeTime(int minutes) {
  DoorSession& s = Session();
  if (s.user.Name().empty()) return;
  s.exitInfo.SetStatusPage(1);
  if (minutes > 0 && s.minutesLeft < kMostMinutes) {
    ++s.minutesLeft;
    ++s.freeMinutes;
  } else if (minutes < 0 && s.minutesLeft > 0) {
    --s.minutesLeft;
    --s.freeMinutes;
  }
  DrawStatusLine();
}

[[noreturn]] void HangUpNow() {
  if (Session().remoteLink) (void)HangUp();
  RestoreStartMode();
  platform::EndProgram(0);
}

// The caller's security level becomes 0, the BBS learns it, the caller is told
// and the line is dropped (errorlevel 5).
void LockOut() {
  DoorSession& s = Session();
  if (s.localSession) return;
  s.user.SetSecurity(0);
  if (s.sessionOpen) {
    WriteDropFile();
  } else {
    DosFile users;
    if (OpenFile(users, s.config.MsgBasePath() + kUsersBbs, UserRecord::kSize, kOpenExisting)) {
      users.Seek(s.exitInfo.UserRecordNumber());
      users.BlockWrite(s.user.data(), 1);
      users.Close();
    }
  }
  const std::string textDir = s.config.TextPath();
  if (FileExists(textDir + "LOCKOUT.A??")) {
    ShowTextFile(textDir + "lockout");
  } else {
    ClearScreen();
    SetColor(12);
    OutLine(GetPrompt(74));
    OutLine(GetPrompt(75));
  }
  OutText("\a");
  EndingOnPurpose lockedOut;  // a caller who hangs up now is locked out all the same
  platform::TickDelay(kLockOutTicks);
  if (s.remoteLink) (void)HangUp();
  platform::EndProgram(5);
}

// The screen a sysop action saved, kept aside while another action inside it
// saves its own (the user editor, the shell or a sysop's program opened from a chat).
struct SavedScreen {
  ScreenImage image;
  uint16_t cursorX, cursorY;
  uint8_t fg, bg;
};

SavedScreen TakeSavedScreen() {
  const DoorSession& s = Session();
  return {s.sysopScreen, s.savedCursorX, s.savedCursorY, s.savedFg, s.savedBg};
}

void PutBackSavedScreen(const SavedScreen& saved) {
  DoorSession& s = Session();
  s.sysopScreen = saved.image;
  s.savedCursorX = saved.cursorX;
  s.savedCursorY = saved.cursorY;
  s.savedFg = saved.fg;
  s.savedBg = saved.bg;
}

// Runs a sysop action that saves the screen into sysopScreen and paints it
// back, keeping the snapshot of a chat it may run inside for the chat's end.
template <typename Action>
void KeepingOuterSnapshot(Action action) {
  const SavedScreen outer = TakeSavedScreen();
  action();
  PutBackSavedScreen(outer);
}

// Alt-C: the caller's page is answered, the clock stops when the BBS says so,
// the chat runs between the STARTCHT and ENDCHT files and the screen comes back.
// A chat does not start inside another one.
void ChatWithCaller() {
  if (ChatRunning()) return;
  DoorSession& s = Session();
  platform::LocalConsole& console = platform::Console();
  SaveScreen(s.sysopScreen);
  const platform::TextWindow window = console.Window();
  s.exitInfo.SetWantsChat(0);
  const bool clockWasRunning = s.clockRunning;
  if (s.config.StopClockInChat() != 0) s.clockRunning = false;
  if (FileExists(s.textPath + "STARTCHT.*")) ShowTextFile(s.textPath + "STARTCHT");
  // A configured chat program takes the place of the built-in chat and its ENDCHT.
  if (!RunExternalChat()) {
    SysopChat(true);
    if (FileExists(s.textPath + "ENDCHT.*")) ShowTextFile(s.textPath + "ENDCHT");
  }
  s.clockRunning = clockWasRunning;
  const platform::TextWindow now = console.Window();
  if (now.top != window.top || now.bottom != window.bottom) {
    console.SetWindow(window.left, window.top, window.right, window.bottom);
  }
  RepaintScreen(s.sysopScreen);
}

// Alt-E: the user editor, then the caller's screen as it was.
void EditCallersAccount() {
  DoorSession& s = Session();
  if (s.localSession) return;
  KeepingOuterSnapshot([&s] {
    SaveScreen(s.sysopScreen);
    EditUser();
    RepaintScreen(s.sysopScreen);
  });
}

// Alt-F1 to Alt-F10: the sysop's program n of CONFIG.RA on a cleared screen.
void RunSysopCommand(int n) {
  DoorSession& s = Session();
  const std::string command = s.config.SysopProgram(n);
  // A command of blanks names no program: it would open the command processor.
  if (TrimSpaces(command).empty()) return;
  std::string program, parameters;
  SplitSysopCommand(command, &program, &parameters);
  KeepingOuterSnapshot([&] {
    SaveScreen(s.sysopScreen);
    ForceColor(0);
    ClearScreen();
    (void)RunSysopProgram(program, parameters);
    RepaintScreen(s.sysopScreen);
  });
  DrawStatusLine();
}

// Alt-J: the sysop's shell, and the screen put back on both ends.
void ShellToSystem() {
  DoorSession& s = Session();
  KeepingOuterSnapshot([&s] {
    SaveScreen(s.sysopScreen);
    SysopShell();
    RepaintScreen(s.sysopScreen);
  });
  DrawStatusLine();
}

[[noreturn]] void ExitAtOnce() {
  RestoreStartMode();
  LocalColor(7);
  platform::Console().ClearWindow();
  LocalWriteLine("\xFE EXITING...");
  platform::EndProgram(0);
}

}  // namespace

void RunSessionHotkey(const KeyEvent& event) {
  if (!event.fromLocal || event.ch != 0) return;
  DoorSession& s = Session();
  if (event.scan >= kScanF1 && event.scan <= kScanF9) {
    ShowStatusPage(event.scan - (kScanF1 - 1));
    return;
  }
  if (event.scan >= kScanAltF1 && event.scan <= kScanAltF10) {
    RunSysopCommand(event.scan - (kScanAltF1 - 1));
    return;
  }
  if (event.scan == kScanF10) {
    HideStatusLine();
    return;
  }
  switch (event.Code()) {
    case kKeyCtrlUp: ChangeTime(1); break;
    case kKeyCtrlDown: ChangeTime(-1); break;
    case kKeyAltH: HangUpNow();
    case kKeyAltL: LockOut(); break;
    case kKeyAltN:
      s.exitInfo.SetSysopNext(s.exitInfo.SysopNext() != 0 ? 0 : 1);
      DrawStatusLine();
      break;
    case kKeyAltO: OverridePaging(); break;
    case kKeyAltP:
      s.passwordView = !s.passwordView;
      DrawStatusLine();
      break;
    case kKeyAltS: EditSecurityLevel(); break;
    case kKeyAltX: ExitAtOnce();
    default: break;
  }
}

void RunConsoleHotkey(const KeyEvent& event) {
  if (!event.fromLocal || event.ch != 0) return;
  switch (event.Code()) {
    case kKeyAltC: ChatWithCaller(); break;
    case kKeyAltJ: ShellToSystem(); break;
    case kKeyAltE: EditCallersAccount(); break;
    default: break;
  }
}

}  // namespace zyp

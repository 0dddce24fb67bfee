// The built-in sysop chat: for ANSI callers a split screen with a framed window
// for each party (its own nine lines, word wrap, scrolling, wipe and redraw
// keys), for every other caller a line chat that runs like a teletype. The
// sysop ends it with Esc; nothing is written to disk.
#pragma once

#include <string>
#include <string_view>

namespace zyp {

// Runs the chat until the sysop presses Esc (or the local keyboard goes away):
// the split screen when `splitAllowed` and the caller has ANSI, else the line chat.
void SysopChat(bool splitAllowed);
// True while a chat runs (a second one is not started inside it).
bool ChatRunning();

// The split screen's frames and both windows' text: on both ends, or with
// `localOnly` redrawn on the local screen only.
void DrawChatScreen(bool localOnly);
// Writes text character by character in the chat's class colours (code 0 and
// 255 are not shown); with `newline` a line shorter than 80 gets CR LF.
void WriteChatText(std::string_view text, bool newline, bool localOnly);

// The caller's name as the chat shows it: the handle, else the name, else
// "USER"; control characters show as blanks.
std::string ChatName();
// Module state back to its start.
void ResetSysopChat();

}  // namespace zyp

// Where the session's node, caller's line and character set come from, each in
// one order a sysop can rely on:
//   node:     the command line (-N n), DOOR.SYS line 4, DOOR32.SYS line 11;
//   line:     the command line (-H fd, with -T for telnet), the environment
//             (ZYP_COMn, ZYP_LINE), DOOR32.SYS lines 1 and 2, else stdio;
//   charset:  ZYP_CHARSET, the DOOR32.SYS emulation line, else code page 437.
// The first source that names a thing decides it; a value out of range is
// refused, never taken from the next source or wrapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/session/door_session.h"

namespace zyp {

// The lines of DOOR32.SYS the door uses (the file has 11: comm type, handle,
// rate, BBS id, user record, real name, alias, security, minutes, emulation, node).
struct Door32Sys {
  std::string commType;   // line 1: 0 local, 1 serial, 2 telnet
  std::string handle;     // line 2: the descriptor of the caller's line
  std::string emulation;  // line 10: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP (or UTF8)
  std::string node;       // line 11
};
Door32Sys Door32SysFromLines(const std::vector<std::string>& lines);

// The options of a BBS's command line that name the node and the line: "-N 3",
// "/N3", "-H 5", "/H5" (either letter case), and "-T" or "/T".
struct StartOptions {
  std::optional<std::string> node;    // the text given
  std::optional<std::string> handle;  // the text given
  bool telnet = false;
};
StartOptions FindStartOptions(const std::vector<std::string>& args);

// One place a node number may come from, as its text (empty: names none).
struct NodeSource {
  std::string text;
  std::string source;  // "-N", "DOOR.SYS line 4" ...
};
struct NodeChoice {
  enum class Outcome : uint8_t { kNamed, kUnnamed, kOutOfRange };
  Outcome outcome = Outcome::kUnnamed;
  uint8_t node = 0;
  std::string text, source;  // of the source that decided
};
inline constexpr int kMaxNode = 255;
// The first source that names a node decides: 1 to 255, anything else out of range.
NodeChoice ChooseNode(const std::vector<NodeSource>& sources);
// The message for a node out of range, or for none on a BBS of several lines.
std::string NodeOutOfRangeMessage(const NodeChoice& choice);
std::string NoNodeMessage(int lines);

struct LineChoice {
  std::string setting;    // the line setting to open ("stdio", "socket:5" ...)
  std::string source;  // where it came from, for messages
  bool named = false;  // a source named a line (standard input and output by default is not named)
  bool local = false;  // DOOR32.SYS says the caller is local: no line
};
// `envSetting`: the environment's setting for the port (empty: none).
LineChoice ChooseLine(const StartOptions& options, std::string_view envSetting, const std::optional<Door32Sys>& door32);

struct CharsetChoice {
  CallerCharset charset = CallerCharset::kCp437;
  std::string unknown;  // a ZYP_CHARSET value that names no character set
};
CharsetChoice ChooseCharset(std::string_view zypCharset, const std::optional<Door32Sys>& door32);

}  // namespace zyp

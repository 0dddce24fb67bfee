// The sources of the session's node, line and character set, and their order.
#include "door/session/session_sources.h"

#include <cctype>

#include "common/text.h"

namespace zyp {
namespace {

// DOOR32.SYS line numbers (from 1).
constexpr size_t kCommTypeLine = 1, kHandleLine = 2, kEmulationLine = 10, kNodeLine = 11;

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 become where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Door32Sys Door32SysFromLines(const std::vector<std::string>& lines) {
  // Line numbers count from 1. A line past the end of a short file reads as empty, which
  // ChooseNode then treats as naming no node.
  auto line = [&lines](size_t number) { return number <= lines.size() ? TrimSpaces(lines[number - 1]) : ""; };
  return Door32Sys{line(kCommTypeLine), line(kHandleLine), line(kEmulationLine), line(kNodeLine)};
}

// Arguments that fit no option are passed over in silence. When an option is repeated the last one
// wins: "-N 3 /N5" leaves node "5".
StartOptions FindStartOptions(const std::vector<std::string>& args) {
  StartOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
    // Only the bare letter counts, so "-Test" does not switch telnet on.
    if (letter == 'T' && arg.size() == 2) {
      options.telnet = true;
      continue;
    }
    if (letter != 'N' && letter != 'H') continue;
    std::optional<std::string> value;
    if (arg.size() == 2) {
      // The value is the next argument, and ++i keeps the loop from reading it again as an option.
      // A closing "-N" gives empty text, so ChooseNode moves on to the next source.
      value = i + 1 < args.size() ? args[++i] : std::string();
    } else if (std::isdigit(static_cast<unsigned char>(arg[2]))) {
      value = arg.substr(2);  // "/N3" as a BBS writes "/N%#"; "-Nothing" is not this option
    } else {
      continue;
    }
    (letter == 'N' ? options.node : options.handle) = *value;
  }
  return options;
}

NodeChoice ChooseNode(const std::vector<NodeSource>& sources) {
  NodeChoice choice;
  // The first text that is not blank ends the search even when it is bad: "300" from -N gives
  // kOutOfRange with node 0, though DOOR.SYS may say 4.
  for (const NodeSource& source : sources) {
    const std::string text = TrimSpaces(source.text);
    if (text.empty()) continue;
    choice.text = text;
    choice.source = source.source;
    // At most three digits are read, so no length of number can wrap into range.
    const bool inRange = AllDigits(text) && text.size() <= 3 && std::stoi(text) >= 1 && std::stoi(text) <= kMaxNode;
    choice.outcome = inRange ? NodeChoice::Outcome::kNamed : NodeChoice::Outcome::kOutOfRange;
    choice.node = inRange ? static_cast<uint8_t>(std::stoi(text)) : 0;
    return choice;
  }
  return choice;
}

std::string NodeOutOfRangeMessage(const NodeChoice& choice) {
  return "! NODE NUMBER " + choice.text + " OUT OF RANGE 1-" + std::to_string(kMaxNode) + " (" + choice.source + ")";
}

std::string NoNodeMessage(int lines) {
  return "! NO NODE NUMBER FOR " + std::to_string(lines) + " LINES: START THE DOOR WITH -N <NODE>";
}

LineChoice ChooseLine(const StartOptions& options, std::string_view envSetting,
                      const std::optional<Door32Sys>& door32) {
  // A handle on the command line outranks the rest, and -T matters only here: "-H 5" gives
  // socket:5, "-H 5 -T" gives telnet:5.
  if (options.handle.has_value()) {
    return {(options.telnet ? "telnet:" : "socket:") + *options.handle, options.telnet ? "-H -T" : "-H", true, false};
  }
  if (!envSetting.empty()) return {std::string(envSetting), "the environment", true, false};
  if (door32.has_value()) {
    // A local caller gets an empty setting and named stays false. OpenSession sets the rate to 0
    // on the local flag, so it opens no line.
    if (door32->commType == "0") return {"", "DOOR32.SYS", false, true};
    if (door32->commType == "1") return {"serial:" + door32->handle, "DOOR32.SYS", true, false};
    if (door32->commType == "2") return {"telnet:" + door32->handle, "DOOR32.SYS", true, false};
  }
  // Also reached when DOOR32.SYS holds a comm type other than 0, 1 or 2.
  return {"stdio", "the default", false, false};
}

CharsetChoice ChooseCharset(std::string_view zypCharset, const std::optional<Door32Sys>& door32) {
  CharsetChoice choice;
  const std::string wanted = Lower(TrimSpaces(zypCharset));
  if (wanted == "utf8" || wanted == "utf-8") {
    choice.charset = CallerCharset::kUtf8;
  } else if (!wanted.empty() && wanted != "cp437") {
    // The value is kept as written for the caller's message. Code page 437 stays in force and
    // DOOR32.SYS is not asked, since ZYP_CHARSET was set.
    choice.unknown = std::string(zypCharset);
  } else if (wanted.empty() && door32.has_value()) {
    // Consulted only when ZYP_CHARSET is blank. An emulation such as "1" leaves code page 437.
    const std::string emulation = Lower(door32->emulation);
    if (emulation == "utf8" || emulation == "utf-8") choice.charset = CallerCharset::kUtf8;
  }
  return choice;
}

}  // namespace zyp

// The program's help texts, built from its tables.
#include "door/session/usage.h"

#include <algorithm>

namespace zyp {
namespace {

// Keeps the help wording in three static tables, lays them out as wrapped two-column text, and
// scans the argument list for requests that are answered without a session. HelpText reaches the
// tables through the same span accessors that other code can use, and passes each to AppendTable
// with two small functions that pick the name and the text of a row. The two Find functions
// compare the arguments with literals of their own and never consult the tables. Nothing here
// prints, exits or keeps state between calls.
constexpr size_t kHelpWidth = 79;

// Rows describe options but do not make them work: a new one needs its parsing elsewhere as well.
// They appear in the help in this order.
constexpr OptionHelp kOptions[] = {
    {"-N n or /Nn", "this node's number, 1 to 255 (before DOOR.SYS line 4 and DOOR32.SYS line 11)"},
    {"-H fd or /Hfd", "the caller's line is the inherited socket on descriptor fd (before the environment and "
                      "DOOR32.SYS)"},
    {"-T or /T", "with -H: the socket speaks telnet"},
    {"-L or /L", "local mode: the caller's line is not used even when EXITINFO.BBS names a connect rate"},
    {"-D or /D", "the sysop's status line starts hidden"},
    {"--attach N",
     "show node N's local screen on this terminal and use its sysop keys, when its door runs without a screen; "
     "Ctrl-] detaches, the door runs on"},
    {"--nodes", "list the nodes that can be attached: caller, activity, whether a console is attached"},
    {"--help", "show this text and end"},
    {"--version", "show the version and end"},
};

// The longest name sets the column for the whole table: the 27 characters of the drive row put
// every text at column offset 31, which leaves 48 for the wording.
constexpr EnvironmentHelp kEnvironment[] = {
    {"RA", "the BBS home directory (required): CONFIG.RA, SYSINFO.BBS, LANGUAGE.RA, USERON.BBS"},
    {"ZYP_HOME", "folder of ZYP!.CTL when it is not the program's own directory"},
    {"ZYP_DRIVE_C ... ZYP_DRIVE_Z",
     "the folder a DOS drive letter stands for in the BBS's files; an unmapped drive is \"path not found\""},
    {"ZYP_LINE",
     "the caller's line: stdio (default), socket:N, telnet:N, telnet-server:N, serial:N, tty:DEVICE or a "
     "device path (before DOOR32.SYS)"},
    {"ZYP_COM1 ... ZYP_COM8", "the caller's line for one port only"},
    {"ZYP_TELNET", "negotiate: on a telnet line the door offers echo, go-ahead suppression and binary itself"},
    {"ZYP_CHARSET", "the caller's character set: cp437 (default) or utf8"},
    {"ZYP_CONSOLE",
     "the sysop's local screen: tty (the controlling terminal), none, or a terminal device path; without it "
     "a caller's session runs headless and the sysop's own uses the controlling terminal"},
    {"ZYP_ROWS", "rows of the local screen: 25 (default), 43 or 50"},
    {"ZYP_LOG", "file for the local-only messages when no local screen is shown (default: standard error, or "
                "ZYP!.LOG in the door's home while standard error is the caller's line)"},
    {"ZYP_RUN",
     "folder of the attach points of doors without a screen, for --attach and --nodes (default /tmp/zyp-UID, "
     "UID the user's number); none offers none"},
    {"ZYP_SHARED",
     "1: other machines use the BBS folder too (set it on the machine that holds it on its own disk); 0: only "
     "this one, even on a network or FUSE file system; unset: found from the file system"},
    {"ZYP_WATCH", "off: no watch of the semaphore folder; this node's files are looked for every 90 hundredths "
                  "of a second"},
};

// Levels are strings because the last row stands for a range of numbers, not one.
constexpr ErrorlevelHelp kErrorlevels[] = {
    {"0", "normal end, time used up, exit semaphore, hang-up, Alt-X, a layout number out of range in ZYP!.CTL"},
    {"1",
     "unusable BBS environment (no RA, CONFIG.RA or SYSINFO.BBS unreadable, the line cannot be opened), a node "
     "number out of range or none on a BBS of several lines, a caller's line without EXITINFO.BBS, a session "
     "without a caller nobody can see, ZYP!.CTL missing, node or user files not openable"},
    {"5", "caller locked out (Alt-L)"},
    {"6", "carrier lost"},
    {"130", "stopped by SIGINT: this node's files removed, the stop logged, nothing written back"},
    {"143", "stopped by SIGTERM (a watchdog, a shutdown), likewise"},
    {"other", "a run-time error with that number, reported in VRG!ERR.TXT in the BBS home directory"},
};

// One table as "  name  text", the text wrapped under itself.
template <typename Row, typename Name, typename Text>
void AppendTable(std::string& out, std::span<const Row> rows, Name name, Text text) {
  // Sizes are bytes counted as columns, so names and texts must stay ASCII.
  size_t width = 0;
  for (const Row& row : rows) width = std::max(width, std::string_view(name(row)).size());
  // Two blanks before the name and at least two after it. With the options' longest name of 13
  // characters the indent is 17 and the room 62. A name must stay shorter than 75 characters, or
  // no room is left and the loop below cannot advance.
  const size_t indent = 2 + width + 2;
  for (const Row& row : rows) {
    std::string line = "  " + std::string(name(row));
    line.resize(indent, ' ');
    std::string_view rest = text(row);
    // A row whose text is empty adds no line at all, not even its name.
    while (!rest.empty()) {
      size_t room = kHelpWidth - indent;
      size_t cut = rest.size();
      if (cut > room) {
        // The search includes the position just past the room, so a word that ends exactly at the
        // margin still fits. A stretch without a blank is split at the margin, which also keeps
        // the cut above zero.
        cut = rest.rfind(' ', room);
        if (cut == std::string_view::npos || cut == 0) cut = room;
      }
      line += rest.substr(0, cut);
      out += line + "\n";
      // The blank at the cut is still in front; dropping it keeps continuation lines aligned.
      rest.remove_prefix(cut);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      line.assign(indent, ' ');
    }
  }
}

}  // namespace

// The spans view static arrays, so callers may hold them for the whole run.
std::span<const OptionHelp> ProgramOptions() { return kOptions; }
std::span<const EnvironmentHelp> ProgramEnvironment() { return kEnvironment; }
std::span<const ErrorlevelHelp> ProgramErrorlevels() { return kErrorlevels; }

// Matches are exact and case-sensitive, and an argument that follows another option as its value
// is examined too.
InfoRequest FindInfoRequest(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help") return InfoRequest::kHelp;
    if (arg == "--version") return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

// The first console option decides, even when its number is bad; later arguments are not read.
ConsoleRequest FindConsoleRequest(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--nodes") return {ConsoleRequest::Kind::kNodes, 0};
    std::string number;
    // As the last argument it has no value, and the empty number ends as kBadNode. Whatever
    // follows is taken as the value, so "--attach --nodes" is a bad node too.
    if (arg == "--attach") number = i + 1 < args.size() ? args[i + 1] : "";
    else if (arg.starts_with("--attach=")) number = arg.substr(9);
    else continue;
    int node = 0;
    // At most three digits keeps stoi from throwing or overflowing. "007" gives 7, while "0012"
    // and "-1" leave node at 0 and fail the range check, as "256" does by its value.
    const bool digits = !number.empty() && number.size() <= 3 &&
                        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) node = std::stoi(number);
    if (node < 1 || node > 255) return {ConsoleRequest::Kind::kBadNode, 0};
    return {ConsoleRequest::Kind::kAttach, node};
  }
  return {};
}

// ZYP_VERSION must be a string literal, since it is joined to the one before it at compile time.
std::string VersionText() {
  std::string text = "VARGO! ZYP " ZYP_VERSION;
  text += '\n';
  return text;
}

// The opening lines do not pass through AppendTable, so their line breaks must be kept within the
// width by hand.
std::string HelpText() {
  std::string out =
      "Usage: zyp [option]...\n"
      "       zyp --attach N | --nodes\n"
      "VARGO! ZYP: who is on the other nodes of a multi-line BBS, their accounts,\n"
      "online messages and kicks. The BBS starts it for one caller, in the node's\n"
      "work directory (where it leaves EXITINFO.BBS, DOOR.SYS, door32.sys or\n"
      "MODEM.RA); the door's configuration ZYP!.CTL is read from ZYP_HOME or the\n"
      "program's folder.\n"
      "\nOptions (in either letter case):\n";
  AppendTable(out, ProgramOptions(), [](const OptionHelp& o) { return o.form; },
              [](const OptionHelp& o) { return o.effect; });
  out += "\nEnvironment:\n";
  AppendTable(out, ProgramEnvironment(), [](const EnvironmentHelp& e) { return e.name; },
              [](const EnvironmentHelp& e) { return e.meaning; });
  out += "\nErrorlevels (exit codes):\n";
  AppendTable(out, ProgramErrorlevels(), [](const ErrorlevelHelp& e) { return e.level; },
              [](const ErrorlevelHelp& e) { return e.when; });
  out += "\nSee zyp(1) for the whole story and zyp.ctl(5) for the keys of ZYP!.CTL.\n";
  return out;
}

}  // namespace zyp

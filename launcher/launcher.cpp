// Finding programs, the command processor, redirections and the launch itself.
#include "launcher/launcher.h"

#include <algorithm>
#include <cctype>

#include "common/dos_names.h"
#include "common/text.h"
#include "platform/dos_errors.h"
#include "platform/platform.h"

namespace zyp {
namespace {

using Mode = platform::ChildRedirection::Mode;

// GetEnvValue cuts the wanted name to this length before comparing, not the names in the
// environment.
constexpr size_t kEnvNameMax = 31;
constexpr size_t kCommandOptionsMax = 128;
constexpr const char* kLastShell = "/bin/sh";
// Characters that end a program name or a redirection's file name. "/" ends a
// name only in DOS-style text: on Linux it is part of a path.
constexpr std::string_view kSeparators = ";,=+\"[]|<> \t";
constexpr std::string_view kBlanks = " \t";

// What FindCommandProcessor found, kept for later launches. The options and dosProcessor are
// filled only when COMSPEC gave the processor; one taken from SHELL or kLastShell has no options
// and is given "-c".
struct LauncherState {
  bool processorLooked = false;
  std::string commandProcessor;  // host path; empty when none was found
  std::string commandOptions;
  bool dosProcessor = false;  // takes "/c" rather than a POSIX shell's "-c"
};
LauncherState state;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  size_t first = s.find_first_not_of(kBlanks);
  // Text of blanks alone gives an empty view. Past this test a non-blank exists, so the search for
  // the last one cannot fail.
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// A text that names a DOS path: a drive letter or backslashes.
bool DosStyle(std::string_view text) {
  // "C:PROG" counts through its second character, "\BIN\X" through its backslash; "/bin/sh" is not
  // DOS style.
  return text.find('\\') != std::string_view::npos || (text.size() >= 2 && text[1] == ':');
}

bool IsSeparator(char c, bool slashSeparates) {
  return kSeparators.find(c) != std::string_view::npos || (slashSeparates && c == '/');
}

bool IsFile(platform::ProgramFileKind kind) {
  return kind == platform::ProgramFileKind::kFile || kind == platform::ProgramFileKind::kExecutable;
}

// The host path of a DOS name when it names a file; *dosError tells why not.
bool ResolveFile(const std::string& name, bool executableOnly, std::string* hostPath, int* dosError) {
  std::string host;
  if (!platform::Files().Resolve(name, false, &host, dosError)) return false;
  platform::ProgramFileKind kind = platform::Loader().Examine(host);
  // A name can resolve and still be of the wrong kind. No error code is set here for that case, so
  // callers start theirs at 0.
  if (executableOnly ? kind != platform::ProgramFileKind::kExecutable : !IsFile(kind)) return false;
  *hostPath = host;
  return true;
}

// Steps 3 and 4 of the search for one candidate name.
int TryName(const std::string& candidate, std::string_view ext, std::string* found, std::string* hostPath,
            int* dosError) {
  // With an extension given, any file will do, executable or not, and no other extension is tried.
  // Everything but .BAT counts as a program.
  if (!ext.empty()) {
    if (!ResolveFile(candidate, false, hostPath, dosError)) return kFoundNothing;
    *found = candidate;
    return AsciiUpper(ext) == ".BAT" ? kFoundBatch : kFoundProgram;
  }
  // A Linux program is named in full: the name as it stands comes first.
  if (ResolveFile(candidate, true, hostPath, dosError)) {
    *found = candidate;
    return kFoundProgram;
  }
  // The order decides: with both X.COM and X.EXE in a directory, "X" finds X.COM. Errors of these
  // tries are dropped, so the caller sees the one from the name as it stood.
  for (const char* dosExt : {".COM", ".EXE", ".BAT"}) {
    int ignored = 0;
    if (ResolveFile(candidate + dosExt, false, hostPath, &ignored)) {
      *found = candidate + dosExt;
      return std::string_view(dosExt) == ".BAT" ? kFoundBatch : kFoundProgram;
    }
  }
  return kFoundNothing;
}

// The directories of PATH, each ending in a separator. Entries are apart by
// ";" or ":" (a drive letter's colon excepted).
std::vector<std::string> PathDirectories() {
  // "C:\DOS;D:\BIN:/usr/bin" gives three entries: the colon after the lone letter C or D stays in
  // its entry, while the one after "D:\BIN" ends it.
  std::vector<std::string> dirs;
  std::string path = GetEnvValue("PATH");
  std::string entry;
  auto flush = [&] {
    std::string_view trimmed = TrimBlanks(entry);
    if (!trimmed.empty()) {
      std::string dir(trimmed);
      if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
      dirs.push_back(dir);
    }
    entry.clear();
  };
  for (char c : path) {
    bool driveColon = c == ':' && entry.size() == 1 && std::isalpha(static_cast<unsigned char>(entry[0]));
    if (c == ';' || (c == ':' && !driveColon)) {
      flush();
    } else {
      entry += c;
    }
  }
  // The last entry has no separator after it to flush it.
  flush();
  return dirs;
}

// Looks for the command processor once: COMSPEC (its options split off), else
// the user's shell, else the system's.
void FindCommandProcessor() {
  // The flag is set before the search, so a failed lookup is not repeated either. The FindProgram
  // calls below get names that are not empty, so they do not come back here.
  if (state.processorLooked) return;
  state.processorLooked = true;
  // TrimBlanks returns a view into the temporary value, so it is copied into a string within the
  // same statement.
  std::string comspec(TrimBlanks(GetEnvValue("COMSPEC")));
  if (!comspec.empty()) {
    // In "C:\COMMAND.COM/P" the slash ends the name and "/P " becomes the options; in "/bin/bash
    // -l" the slashes belong to the path and only the blank ends it.
    const bool slashSeparates = DosStyle(comspec);
    size_t end = 0;
    while (end < comspec.size() && !IsSeparator(comspec[end], slashSeparates)) ++end;
    std::string name = comspec.substr(0, end);
    std::string options(TrimBlanks(std::string_view(comspec).substr(end).substr(0, kCommandOptionsMax)));
    if (!options.empty()) options += ' ';
    std::string host;
    // A batch file is refused as processor, since it would need one itself; the search then goes
    // on to SHELL.
    if (!name.empty() && FindProgram(&name, &host) == kFoundProgram) {
      state.commandProcessor = host;
      state.commandOptions = options;
      // FindProgram has added the extension by now, so a COMSPEC of "COMMAND" that was found as
      // COMMAND.COM is recognised too.
      std::string upper = AsciiUpper(name);
      state.dosProcessor = upper.ends_with(".COM") || upper.ends_with(".EXE");
      return;
    }
  }
  std::string shell(TrimBlanks(GetEnvValue("SHELL")));
  std::string host;
  if (!shell.empty() && FindProgram(&shell, &host) == kFoundProgram) {
    state.commandProcessor = host;
  } else if (platform::Loader().Examine(kLastShell) == platform::ProgramFileKind::kExecutable) {
    state.commandProcessor = kLastShell;
  }
}

// A word for a POSIX shell's command line, quoted so that it stays one word.
std::string ShellQuote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Packs the outcome into one word, type in the high byte: exit code 3 gives 0x0003, signal 9 as a
// kill gives 0x0209. Exit codes keep their low 8 bits.
uint16_t ResultOf(const platform::ChildOutcome& outcome) {
  using Kind = platform::ChildOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kExited: return static_cast<uint16_t>(outcome.exitCode & 0xFF);
    case Kind::kInterrupted: return static_cast<uint16_t>(kLaunchInterrupted | (outcome.signal & 0xFF));
    case Kind::kKilled: return static_cast<uint16_t>(kLaunchKilled | (outcome.signal & 0xFF));
    case Kind::kRefused: return static_cast<uint16_t>(kLaunchRefused | (outcome.dosError & 0xFF));
    case Kind::kRedirectFailed: return static_cast<uint16_t>(kLaunchBadRedirection | (outcome.dosError & 0xFF));
  }
  return kLaunchRefused;
}

}  // namespace

std::string GetEnvValue(std::string_view name) {
  std::string_view wanted = name.substr(0, std::min(name.size(), kEnvNameMax));
  if (wanted.empty()) return {};
  for (const std::string& variable : platform::ThisProcess().Environment()) {
    size_t equals = variable.find('=');
    if (equals == std::string::npos) continue;
    // The first match wins, and the value starts after the first "=", so "A=b=c" gives "b=c".
    if (SameAsciiFold(std::string_view(variable).substr(0, equals), wanted)) return variable.substr(equals + 1);
  }
  return {};
}

// Both outputs are written only on success, and for the empty name only hostPath is. Failures are
// 0 or a negative code, which LaunchProgram adds to kLaunchNotFound: -3 becomes 0x0203.
int FindProgram(std::string* name, std::string* hostPath) {
  std::string given(TrimBlanks(*name));
  if (given.empty()) {
    FindCommandProcessor();
    if (state.commandProcessor.empty()) return -(kLaunchNoProcessor & 0xFF);
    *hostPath = state.commandProcessor;
    return kFoundProcessor;
  }
  if (HasWildcards(given)) return -(kLaunchBadName & 0xFF);
  const char last = given.back();
  DosPathParts parts = SplitDosPath(given);
  // A name ending in a separator or colon, such as "C:\DOS\", names a place and not a program.
  if (last == '\\' || last == '/' || last == ':' || (parts.name.empty() && parts.ext.empty())) {
    return -(kLaunchBadName & 0xFF);
  }
  std::string found, host;
  int dosError = 0;
  int kind = TryName(given, parts.ext, &found, &host, &dosError);
  // PATH is searched only for a bare name; one with a directory is looked for there alone.
  if (kind == kFoundNothing && parts.dir.empty()) {
    for (const std::string& dir : PathDirectories()) {
      int ignored = 0;
      kind = TryName(dir + given, parts.ext, &found, &host, &ignored);
      if (kind != kFoundNothing) break;
    }
  } else if (kind == kFoundNothing && dosError == kDosPathNotFound) {
    return -kDosPathNotFound;
  }
  if (kind == kFoundNothing) return kFoundNothing;
  *name = found;
  *hostPath = host;
  return kind;
}

// Reads the list from the first sign on: ">>LOG <IN" appends output to LOG and reads input from
// IN, and ">&ERR" creates ERR for the error output.
bool ParseRedirections(std::string* arguments, Redirections* redirections) {
  *redirections = Redirections{};
  size_t start = arguments->find_first_of("<>");
  if (start == std::string::npos) return true;
  const std::string list = arguments->substr(start);
  // The arguments are cut even when the list later proves invalid.
  arguments->resize(start);
  const size_t n = list.size();
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < n && IsBlank(list[i])) ++i;
  };
  for (;;) {
    size_t target = 0;
    Mode mode = Mode::kRead;
    // Here list[i] is "<" or ">": the list starts with one, and the loop comes round only on
    // another.
    if (list[i] == '<') {
      ++i;
    } else {
      ++i;
      target = 1;
      mode = Mode::kCreate;
      if (i < n && list[i] == '>') {
        mode = Mode::kAppend;
        ++i;
      } else if (i < n && list[i] == '&') {
        target = 2;
        ++i;
        if (i < n && list[i] == '>') {
          mode = Mode::kAppend;
          ++i;
        }
      }
    }
    skipBlanks();
    size_t nameStart = i;
    while (i < n && !IsSeparator(list[i], false)) ++i;
    Redirection& r = (*redirections)[target];
    if (i == nameStart || r.mode != Mode::kNone) return false;
    r.mode = mode;
    r.name = list.substr(nameStart, i - nameStart);
    skipBlanks();
    // Text after a file name that starts no further redirection ends the parsing and is dropped:
    // "<IN x" yields only IN.
    if (i >= n || (list[i] != '<' && list[i] != '>')) return true;
  }
}

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone starts a word, so "" gives an empty argument. Quotes may sit inside a word:
      // a"b c"d is the single word ab cd.
      inWord = true;
    } else if (IsBlank(c) && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // An unclosed quote runs to the end of the text, and its word is still kept.
  if (inWord) words.push_back(word);
  return words;
}

uint16_t LaunchProgram(std::string_view program, std::string_view arguments, uint16_t /*swapMethods*/,
                       uint16_t /*swapThreshold*/, uint8_t /*environmentFlag*/, platform::ChildTerminal terminal) {
  // FindProgram looks the processor up only for an empty name, but a batch file needs it as well.
  FindCommandProcessor();
  std::string name(program), host;
  int kind = FindProgram(&name, &host);
  if (kind <= 0) return static_cast<uint16_t>(kLaunchNotFound + (-kind & 0xFF));
  if ((kind == kFoundBatch || kind == kFoundProcessor) && state.commandProcessor.empty()) return kLaunchNoProcessor;

  std::string args(arguments);
  Redirections redirections;
  if (!ParseRedirections(&args, &redirections)) return kLaunchBadRedirection;

  platform::ChildProgram child;
  child.terminal = terminal;
  if (kind == kFoundProgram) {
    child.path = host;
    child.arguments = SplitArguments(args);
  } else {
    child.path = state.commandProcessor;
    if (kind == kFoundProcessor) {
      // The stored options end in a blank when there are any, so the arguments can follow
      // directly.
      child.arguments = SplitArguments(state.commandOptions + args);
    } else if (state.dosProcessor) {
      child.arguments = SplitArguments(state.commandOptions + "/c " + name + " " + args);
    } else {
      // A POSIX shell reads its command as one word after -c.
      child.arguments = SplitArguments(state.commandOptions);
      child.arguments.push_back("-c");
      // Only the path is quoted; the arguments stay as written for the shell to split into words.
      child.arguments.push_back(ShellQuote(host) + " " + args);
    }
  }
  // The index is the stream number in both arrays: 0 input, 1 output, 2 error. A file name that
  // does not resolve stops the launch before the child starts.
  for (size_t i = 0; i < redirections.size(); ++i) {
    const Redirection& r = redirections[i];
    if (r.mode == Mode::kNone) continue;
    int dosError = 0;
    if (!platform::Files().Resolve(r.name, r.mode != Mode::kRead, &child.redirections[i].hostPath, &dosError)) {
      return static_cast<uint16_t>(kLaunchBadRedirection | (dosError & 0xFF));
    }
    child.redirections[i].mode = r.mode;
  }
  child.directory = platform::Files().CurrentDir();
  return ResultOf(platform::RunChildProgram(child));
}

// The reference is to the module state itself, so ResetLauncher also empties what a caller still
// holds.
const std::string& CommandProcessor() {
  FindCommandProcessor();
  return state.commandProcessor;
}

const std::string& CommandOptions() {
  FindCommandProcessor();
  return state.commandOptions;
}

// Clears processorLooked too, so the next lookup reads COMSPEC and SHELL afresh.
void ResetLauncher() { state = LauncherState{}; }

}  // namespace zyp

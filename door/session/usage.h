// What the program says about itself: its command-line options, environment
// variables and errorlevels as tables (the manual page is checked against
// them), the texts of --help and --version, and finding those two requests.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyp {

struct OptionHelp {
  const char* form;    // as written on the command line
  const char* effect;
};
struct EnvironmentHelp {
  const char* name;
  const char* meaning;
};
struct ErrorlevelHelp {
  const char* level;
  const char* when;
};

std::span<const OptionHelp> ProgramOptions();
std::span<const EnvironmentHelp> ProgramEnvironment();
std::span<const ErrorlevelHelp> ProgramErrorlevels();

// A request that is answered without starting a session.
enum class InfoRequest : uint8_t { kNone, kHelp, kVersion };
// --help or --version among the parameters (the first one found wins).
InfoRequest FindInfoRequest(const std::vector<std::string>& args);

// The sysop's side of a headless door's attach point, answered without a
// session: --attach N (node 1 to 255, also written --attach=N) or --nodes.
struct ConsoleRequest {
  enum class Kind : uint8_t { kNone, kAttach, kNodes, kBadNode };
  Kind kind = Kind::kNone;
  int node = 0;
};
ConsoleRequest FindConsoleRequest(const std::vector<std::string>& args);

// "VARGO! ZYP <version>" and a line end.
std::string VersionText();
// Usage, options, environment and errorlevels, in lines of at most 79 columns.
std::string HelpText();

}  // namespace zyp

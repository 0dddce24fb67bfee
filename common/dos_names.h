// DOS file names as text: wildcard matching of one name against a pattern,
// splitting a path into directory, name and extension, and the forward-slash
// form of a path. Pure; nothing here touches a file system.
#pragma once

#include <string>
#include <string_view>

namespace zyp {

struct DosPathParts {
  std::string dir;   // drive and directories with the trailing separator ("D:\BBS\"), or empty
  std::string name;  // base name without the extension
  std::string ext;   // the extension with its dot (".BBS"), or empty
};

// True when the name holds "*" or "?".
bool HasWildcards(std::string_view name);
// True when a single name (no directories) matches a DOS pattern. Name and
// extension, split at the last dot, are matched apart: "?" stands for exactly
// one character, "*" for the rest of its part (what follows it in that part of
// the pattern is ignored). Letters match without regard to ASCII case.
bool DosWildMatch(std::string_view name, std::string_view pattern);
// Splits a path at its last "\" (or "/", or the colon of a drive letter) and its
// name at the last dot.
DosPathParts SplitDosPath(std::string_view path);
// The path with every "\" turned into "/".
std::string DosToSlashes(std::string_view path);
// ASCII letters a-z in upper case, every other byte unchanged.
std::string AsciiUpper(std::string_view s);
// True when the texts are equal without regard to ASCII letter case.
bool SameAsciiFold(std::string_view a, std::string_view b);

}  // namespace zyp

// DOS file names as text: wildcard matching, splitting, separators.
#include "common/dos_names.h"

namespace zyp {
namespace {

// Matches, splits and compares DOS names as plain bytes. Matching and path splitting both cut at
// the last dot, but the matcher drops the dot while the path parts keep it. Comparisons fold only
// a-z, so accented code page letters must agree byte for byte.
char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Splits a single name into base and extension at the last dot (the dot dropped).
void SplitAtLastDot(std::string_view s, std::string_view* base, std::string_view* ext) {
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) {
    *base = s;
    *ext = {};
  } else {
    *base = s.substr(0, dot);
    *ext = s.substr(dot + 1);
  }
}

// Matches one part (base or extension) against its pattern part.
bool MatchPart(std::string_view text, std::string_view pattern) {
  size_t i = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    // Even "?" needs a character here, while "*" above also accepts an empty rest: "AB*" matches
    // "AB".
    if (i >= text.size()) return false;
    if (p != '?' && FoldAscii(p) != FoldAscii(text[i])) return false;
    ++i;
  }
  // Text left over after the pattern is a mismatch.
  return i == text.size();
}

}  // namespace

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool DosWildMatch(std::string_view name, std::string_view pattern) {
  std::string_view nameBase, nameExt, patternBase, patternExt;
  SplitAtLastDot(name, &nameBase, &nameExt);
  SplitAtLastDot(pattern, &patternBase, &patternExt);
  // A pattern without a dot has an empty extension, so "*" matches "README" but not "A.TXT".
  return MatchPart(nameBase, patternBase) && MatchPart(nameExt, patternExt);
}

DosPathParts SplitDosPath(std::string_view path) {
  DosPathParts parts;
  size_t cut = path.find_last_of("\\/");
  // Without a separator the drive colon ends the directory: "C:A.TXT" gives "C:", "A" and ".TXT".
  if (cut == std::string_view::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  std::string_view file = path;
  if (cut != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, cut + 1));
    file = path.substr(cut + 1);
  }
  // Searching only the file part keeps a dot in a directory name from being taken for the
  // extension.
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = std::string(file);
  } else {
    parts.name = std::string(file.substr(0, dot));
    parts.ext = std::string(file.substr(dot));
  }
  return parts;
}

std::string DosToSlashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

bool SameAsciiFold(std::string_view a, std::string_view b) {
  // Equal lengths also keep the index into b within range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace zyp

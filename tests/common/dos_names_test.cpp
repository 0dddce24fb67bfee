/*
 * Checks the helpers that treat file names the DOS way: matching, splitting, separators and case.
 * Name and pattern are each cut at the last dot and the parts compared separately, with ASCII
 * letters folded. Bytes above 7Fh stay as they are, so names that differ in such letters do not
 * match.
 */
#include "common/dos_names.h"

#include <gtest/gtest.h>

namespace zyp {
namespace {

TEST(DosNamesTest, WildcardsMatchNameAndExtensionApart) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // A pattern without a dot asks for an empty extension, so "*" takes noext but not a.txt.
  const Case cases[] = {
      {"RAXIT2.0", "RAXIT2.*", true},
      {"raxit2.abc", "RAXIT2.*", true},
      {"RAXIT2", "RAXIT2.*", true},  // no extension: "*" takes the empty rest
      {"RAXIT12.0", "RAXIT2.*", false},
      {"RAXIT2X.0", "RAXIT2.*", false},
      {"lockout.ans", "LOCKOUT.A??", true},
      {"LOCKOUT.AN", "LOCKOUT.A??", false},  // "?" is exactly one character
      {"LOCKOUT.ANSI", "LOCKOUT.A??", false},
      {"LOCKOUT.BNS", "LOCKOUT.A??", false},
      {"NODE1.RA", "NODE1.*", true},
      {"NODE1.RA", "NODE1", false},
      {"NODE1", "NODE1", true},
      {"anything.txt", "*.*", true},
      {"noext", "*.*", true},
      {"noext", "*", true},
      {"a.txt", "*", false},
      {"USERDOES.10", "USERDOES.1?", true},
      {"USERDOES.1", "USERDOES.1?", false},
      {"ABCDEF.TXT", "AB*XYZ.TXT", true},  // after "*" the rest of the part is ignored
      {"my.file.txt", "MY.FILE.*", true},  // the last dot splits
      {"my.file.txt", "*.TXT", true},
      {"\x81.txt", "\x9A.TXT", false},  // only ASCII letters fold
  };
  for (const Case& c : cases) EXPECT_EQ(DosWildMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
  EXPECT_TRUE(HasWildcards("RAXIT1.*"));
  EXPECT_TRUE(HasWildcards("A?"));
  EXPECT_FALSE(HasWildcards("D:\\BBS\\CONFIG.RA"));
}

TEST(DosNamesTest, SplitPath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  };
  // The directory keeps its last separator or drive colon and the extension its dot, so the three
  // parts joined give the path back. A dot in a directory name, as in A.B, starts no extension.
  const Case cases[] = {
      {"D:\\BBS\\SYSINFO.BBS", "D:\\BBS\\", "SYSINFO", ".BBS"},
      {"USERON.BBS", "", "USERON", ".BBS"},
      {"D:FILE", "D:", "FILE", ""},
      {"C:\\", "C:\\", "", ""},
      {"/srv/bbs/node1.ra", "/srv/bbs/", "node1", ".ra"},
      {"D:\\A.B\\NAME", "D:\\A.B\\", "NAME", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    DosPathParts parts = SplitDosPath(c.path);
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
  }
}

TEST(DosNamesTest, SlashesAndCase) {
  EXPECT_EQ(DosToSlashes("D:\\BBS\\TXT\\"), "D:/BBS/TXT/");
  EXPECT_EQ(AsciiUpper("config.ra \x81"), "CONFIG.RA \x81");
  EXPECT_TRUE(SameAsciiFold("Useron.BBS", "USERON.bbs"));
  // A shared beginning is not enough: the lengths must agree too.
  EXPECT_FALSE(SameAsciiFold("USERON.BBS", "USERON.BB"));
}

}  // namespace
}  // namespace zyp

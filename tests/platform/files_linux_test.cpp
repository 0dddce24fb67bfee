#include "platform/files_linux.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "platform/fake_platform.h"
#include "tests/support/child_report.h"

namespace zyp::platform {
namespace {

namespace fs = std::filesystem;

class FilesLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zyp-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    env_["ZYP_DRIVE_D"] = dir_ + "/drive/";
    fs::create_directories(dir_ + "/drive");
    files_ = MakeLinuxFileSystem([this](std::string_view name) { return Env(name); }, dir_, [this] { return clock_.NowMs(); });
  }
  void TearDown() override {
    // A folder a test made read-only would keep its files from a plain user.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      if (!it->is_symlink(ignored) && it->is_directory(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(dir_, ec);
  }

  std::string Env(std::string_view name) const {
    auto it = env_.find(std::string(name));
    return it == env_.end() ? std::string() : it->second;
  }
  std::string Host(std::string_view relative) const { return dir_ + "/" + std::string(relative); }
  void Write(std::string_view relative, std::string_view bytes) const {
    fs::create_directories(fs::path(Host(relative)).parent_path());
    std::ofstream(Host(relative), std::ios::binary) << bytes;
  }
  std::string Read(std::string_view relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // The code Open fails with, or 0 when it opens.
  int OpenError(std::string_view name, FileOpen how) {
    int error = 0;
    int handle = files_->Open(name, how, &error);
    if (handle >= 0) files_->Close(handle);
    return handle >= 0 ? 0 : error;
  }
  // Sets a directory's modification time to `secondsAgo` before now.
  void AgeDirectory(const std::string& path, int secondsAgo) const {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2] = {now, now};
    times[1].tv_sec -= secondsAgo;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  timespec ModTime(const std::string& path) const {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mtim;
  }
  void SetModTime(const std::string& path, timespec mtime) const {
    timespec times[2] = {mtime, mtime};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // How long the folders above a name are trusted between two looks at them.
  static constexpr int64_t kTrustedMs = 5000;

  FakeClock clock_;
  std::string dir_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<FileSystem> files_;
};

TEST_F(FilesLinuxTest, DriveLettersMapToFoldersAndComponentsFoldCase) {
  Write("drive/bbs/config.ra", "cfg");
  Write("drive/bbs/txt/menu.ans", "menu");
  std::string host;
  int error = 0;
  ASSERT_TRUE(files_->Resolve("D:\\BBS\\CONFIG.RA", false, &host, &error));
  EXPECT_EQ(host, Host("drive/bbs/config.ra"));
  ASSERT_TRUE(files_->Resolve("d:\\Bbs\\Txt\\MENU.ANS", false, &host, &error));
  EXPECT_EQ(host, Host("drive/bbs/txt/menu.ans"));
  ASSERT_TRUE(files_->Resolve("D:\\BBS\\TXT\\", false, &host, &error));
  EXPECT_EQ(host, Host("drive/bbs/txt"));
  ASSERT_TRUE(files_->Resolve("D:BBS/config.ra", false, &host, &error));  // forward slashes too
  EXPECT_EQ(host, Host("drive/bbs/config.ra"));
  ASSERT_TRUE(files_->Resolve("D:\\..\\..\\BBS\\CONFIG.RA", false, &host, &error));  // ".." stops at the drive
  EXPECT_EQ(host, Host("drive/bbs/config.ra"));

  // The RA folder as the start-up code builds names from it.
  const std::string ra = "D:\\BBS";
  EXPECT_TRUE(files_->Exists(ra + "\\CONFIG.RA"));
  int handle = files_->Open(ra + "\\CONFIG.RA", FileOpen::kReadOnly, &error);
  ASSERT_GE(handle, 0);
  char buffer[8] = {};
  size_t got = 0;
  ASSERT_TRUE(files_->Read(handle, buffer, sizeof buffer, &got, &error));
  EXPECT_EQ(std::string(buffer, got), "cfg");
  files_->Close(handle);

  // A leading backslash is the host root.
  std::string rooted = dir_ + "/drive/BBS/Config.RA";
  for (char& c : rooted) {
    if (c == '/') c = '\\';
  }
  ASSERT_TRUE(files_->Resolve(rooted, false, &host, &error));
  EXPECT_EQ(host, Host("drive/bbs/config.ra"));

  EXPECT_FALSE(files_->Resolve("E:\\CONFIG.RA", false, &host, &error));
  EXPECT_EQ(error, 3);
}

TEST_F(FilesLinuxTest, RelativeNamesFollowTheFileSystemsOwnCurrentDirectory) {
  Write("drive/bbs/txt/menu.ans", "menu");
  Write("useron.bbs", "top");
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  EXPECT_TRUE(files_->Exists("USERON.BBS"));
  int error = 0;
  ASSERT_TRUE(files_->ChangeDir("D:\\BBS\\TXT\\", &error));
  EXPECT_EQ(files_->CurrentDir(), Host("drive/bbs/txt"));
  EXPECT_TRUE(files_->Exists("MENU.ANS"));
  EXPECT_FALSE(files_->Exists("USERON.BBS"));
  EXPECT_TRUE(files_->Exists("..\\..\\..\\USERON.BBS"));
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);  // the process did not move
  // CurrentDir gives a name ChangeDir takes back.
  ASSERT_TRUE(files_->ChangeDir("\\", &error));
  ASSERT_TRUE(files_->ChangeDir(Host("drive/bbs"), &error));
  EXPECT_TRUE(files_->Exists("TXT\\MENU.ANS"));
  EXPECT_FALSE(files_->ChangeDir("NOWHERE", &error));
  EXPECT_EQ(error, 3);
  EXPECT_FALSE(files_->ChangeDir("TXT\\MENU.ANS", &error));
  EXPECT_EQ(error, 3);
}

TEST_F(FilesLinuxTest, NewFilesKeepTheirSpellingAndExistingOnesAreFoundInAnyCase) {
  Write("drive/bbs/useron.bbs", "records");
  int error = 0;
  int handle = files_->Open("D:\\BBS\\USERON.BBS", FileOpen::kReadWriteOrNew, &error);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(files_->Size(handle), 7);
  files_->Close(handle);
  handle = files_->Open("D:\\BBS\\NODE5.RA", FileOpen::kCreate, &error);
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(files_->Write(handle, "hi", 2, &error));
  files_->Close(handle);
  EXPECT_EQ(Read("drive/bbs/NODE5.RA"), "hi");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Host("drive/bbs"))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NODE5.RA", "useron.bbs"}));

  // Creating under another spelling empties the existing file instead of adding one.
  handle = files_->Open("d:\\bbs\\node5.ra", FileOpen::kCreate, &error);
  ASSERT_GE(handle, 0);
  files_->Close(handle);
  EXPECT_EQ(Read("drive/bbs/NODE5.RA"), "");
  EXPECT_FALSE(fs::exists(Host("drive/bbs/node5.ra")));

  ASSERT_TRUE(files_->Rename("D:\\BBS\\NODE5.RA", "D:\\BBS\\NODE6.RA", &error));
  EXPECT_TRUE(fs::exists(Host("drive/bbs/NODE6.RA")));
  EXPECT_FALSE(files_->Rename("D:\\BBS\\NODE6.RA", "D:\\BBS\\USERON.BBS", &error));  // never over a file
  EXPECT_EQ(error, 5);
  ASSERT_TRUE(files_->Delete("d:\\bbs\\node6.ra", &error));
  EXPECT_FALSE(fs::exists(Host("drive/bbs/NODE6.RA")));
}

TEST_F(FilesLinuxTest, OfSeveralSpellingsEveryAccessTakesTheFirstInByteOrder) {
  Write("drive/bbs/useron.bbs", "lower");
  Write("drive/bbs/UserOn.Bbs", "mixed");
  Write("drive/bbs/USERON.BBS", "upper");
  int error = 0;
  std::string host;
  int64_t size = 0;
  for (const char* name : {"D:\\BBS\\USERON.BBS", "D:\\BBS\\useron.bbs", "D:\\BBS\\UserOn.Bbs", "D:\\BBS\\uSERON.BBS"}) {
    ASSERT_TRUE(files_->Resolve(name, false, &host, &error)) << name;
    EXPECT_EQ(host, Host("drive/bbs/USERON.BBS")) << name;
    ASSERT_TRUE(files_->Resolve(name, true, &host, &error)) << name;
    EXPECT_EQ(host, Host("drive/bbs/USERON.BBS")) << name;
    ASSERT_TRUE(files_->FindSize(name, &size));
    EXPECT_EQ(size, 5) << name;
  }

  // A write under one spelling is read back under another.
  int handle = files_->Open("D:\\BBS\\useron.bbs", FileOpen::kReadWrite, &error);
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(files_->Write(handle, "W", 1, &error));
  files_->Close(handle);
  handle = files_->Open("D:\\BBS\\UserOn.Bbs", FileOpen::kReadOnly, &error);
  ASSERT_GE(handle, 0);
  char buffer[8] = {};
  size_t got = 0;
  ASSERT_TRUE(files_->Read(handle, buffer, sizeof buffer, &got, &error));
  files_->Close(handle);
  EXPECT_EQ(std::string(buffer, got), "Wpper");
  EXPECT_EQ(Read("drive/bbs/useron.bbs"), "lower");
  EXPECT_EQ(Read("drive/bbs/UserOn.Bbs"), "mixed");

  // Creating empties that one; deleting removes it, and the next in order takes its place.
  handle = files_->Open("D:\\BBS\\useron.bbs", FileOpen::kCreate, &error);
  ASSERT_GE(handle, 0);
  files_->Close(handle);
  EXPECT_EQ(Read("drive/bbs/USERON.BBS"), "");
  ASSERT_TRUE(files_->Delete("D:\\BBS\\useron.bbs", &error));
  EXPECT_FALSE(fs::exists(Host("drive/bbs/USERON.BBS")));
  EXPECT_TRUE(fs::exists(Host("drive/bbs/useron.bbs")));
  ASSERT_TRUE(files_->Resolve("D:\\BBS\\useron.bbs", false, &host, &error));
  EXPECT_EQ(host, Host("drive/bbs/UserOn.Bbs"));

  // A rename moves the file the name stands for, and never over another spelling.
  ASSERT_TRUE(files_->Rename("D:\\BBS\\USERON.BBS", "D:\\BBS\\USERON.OLD", &error));
  EXPECT_EQ(Read("drive/bbs/USERON.OLD"), "mixed");
  Write("drive/bbs/NODE5.RA", "new");
  EXPECT_FALSE(files_->Rename("D:\\BBS\\NODE5.RA", "D:\\BBS\\USERON.bbs", &error));
  EXPECT_EQ(error, 5);

  // Folders too: both spellings of the BBS folder name the same one, once
  // the folder above has been looked at again (it is trusted for a while).
  Write("drive/BBS/config.ra", "upper folder");
  clock_.Advance(kTrustedMs);
  EXPECT_TRUE(files_->Exists("D:\\bbs\\CONFIG.RA"));
  EXPECT_FALSE(files_->Exists("D:\\bbs\\NODE5.RA"));
  ASSERT_TRUE(files_->Resolve("d:\\bbs\\node6.ra", true, &host, &error));
  EXPECT_EQ(host, Host("drive/BBS/node6.ra"));
}

TEST_F(FilesLinuxTest, WildcardsInTheLastComponent) {
  Write("sema/raxit12.0", "");
  Write("sema/lockout.ans", "");
  Write("sema/userdoes.10", "");
  fs::create_directories(Host("sema/NODE1.X"));
  env_["ZYP_DRIVE_S"] = Host("sema");
  struct Case {
    const char* pattern;
    bool exists;
  };
  const Case cases[] = {
      {"S:\\RAXIT2.*", false},   {"S:\\RAXIT12.*", true},  {"S:\\LOCKOUT.A??", true},
      {"S:\\LOCKOUT.A?", false}, {"S:\\NODE1.*", true},    {"S:\\NODE2.*", false},
      {"S:\\*.ANS", true},       {"S:\\USERDOES.1?", true}, {"S:\\USERDOES.1", false},
      {"S:\\NODE1.X", true},     {"S:\\N*\\X", false},      {"S:\\NOWHERE\\*.*", false},
      {"S:\\*.*", true},         {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(files_->Exists(c.pattern), c.exists) << c.pattern;
  Write("sema/RAXIT2.0", "");
  EXPECT_TRUE(files_->Exists("S:\\RAXIT2.*"));

  int64_t size = -1;
  Write("sema/USERS.BBS", std::string(2032, 'u'));
  ASSERT_TRUE(files_->FindSize("S:\\users.*", &size));
  EXPECT_EQ(size, 2032);
  EXPECT_FALSE(files_->FindSize("S:\\NOUSERS.*", &size));

  // A file is named without wildcards.
  int error = 0;
  EXPECT_EQ(OpenError("S:\\RAXIT2.*", FileOpen::kReadOnly), 2);
  EXPECT_EQ(OpenError("S:\\RAXIT?.0", FileOpen::kCreate), 2);
  EXPECT_FALSE(files_->Delete("S:\\*.*", &error));
  EXPECT_TRUE(fs::exists(Host("sema/lockout.ans")));
}

TEST_F(FilesLinuxTest, OsErrorsBecomeDosCodes) {
  Write("drive/bbs/config.ra", "cfg");
  fs::create_directories(Host("drive/bbs/txt"));
  EXPECT_EQ(OpenError("D:\\BBS\\SYSINFO.BBS", FileOpen::kReadOnly), 2);
  EXPECT_EQ(OpenError("D:\\BBS\\SYSINFO.BBS", FileOpen::kReadWrite), 2);
  EXPECT_EQ(OpenError("D:\\NOBBS\\SYSINFO.BBS", FileOpen::kReadOnly), 3);
  EXPECT_EQ(OpenError("D:\\NOBBS\\SYSINFO.BBS", FileOpen::kCreate), 3);
  EXPECT_EQ(OpenError("D:\\BBS\\CONFIG.RA\\X", FileOpen::kReadOnly), 3);  // a file as a directory
  EXPECT_EQ(OpenError("Q:\\X", FileOpen::kReadOnly), 3);
  EXPECT_EQ(OpenError("D:\\BBS\\TXT", FileOpen::kReadOnly), 5);  // a directory as a file
  EXPECT_EQ(OpenError("D:\\BBS\\TXT", FileOpen::kReadWrite), 5);
  EXPECT_EQ(OpenError("D:\\BBS\\NEW.DAT", FileOpen::kReadWriteOrNew), 0);
  EXPECT_TRUE(fs::exists(Host("drive/bbs/NEW.DAT")));

  int error = 0;
  EXPECT_FALSE(files_->Delete("D:\\BBS\\GONE.DAT", &error));
  EXPECT_EQ(error, 2);
  EXPECT_FALSE(files_->Delete("D:\\BBS\\TXT", &error));
  EXPECT_EQ(error, 5);

  int handle = files_->Open("D:\\BBS\\CONFIG.RA", FileOpen::kReadOnly, &error);
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(files_->Write(handle, "x", 1, &error));
  EXPECT_EQ(error, 5);
  EXPECT_FALSE(files_->Truncate(handle, &error));
  EXPECT_EQ(error, 5);
  files_->Close(handle);
  size_t got = 0;
  char c = 0;
  EXPECT_FALSE(files_->Read(handle, &c, 1, &got, &error));  // closed
  EXPECT_EQ(error, 6);
  EXPECT_EQ(Read("drive/bbs/config.ra"), "cfg");
}

TEST_F(FilesLinuxTest, AppendWritesGoToTheEnd) {
  Write("log.txt", "one\r\n");
  int error = 0;
  EXPECT_EQ(OpenError("MISSING.TXT", FileOpen::kAppend), 2);
  int first = files_->Open("LOG.TXT", FileOpen::kAppend, &error);
  int second = files_->Open("log.txt", FileOpen::kAppendOrNew, &error);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(files_->Write(first, "two\r\n", 5, &error));
  ASSERT_TRUE(files_->Write(second, "three\r\n", 7, &error));  // not over "two"
  files_->Close(first);
  files_->Close(second);
  EXPECT_EQ(Read("log.txt"), "one\r\ntwo\r\nthree\r\n");
}

// Runs `body` in a child process and returns its exit status (or -1).

// What AsUnprivileged gives back when it cannot run its body as a plain user.
constexpr int kNoPlainUser = 99;

// Runs `body` in a child process as a user without privileges: root passes
// every permission check, so as root the child becomes "nobody".
int AsUnprivileged(const std::function<int()>& body) {
  const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
  if (geteuid() == 0 && nobody == nullptr) return kNoPlainUser;
  return test::InChild([&]() {
    if (nobody != nullptr && (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) {
      return kNoPlainUser;
    }
    return body();
  });
}

TEST_F(FilesLinuxTest, AccessDeniedIsCode5) {
  Write("private/secret.dat", "s");
  Write("locked/keep.dat", "k");
  chmod(dir_.c_str(), 0755);
  chmod(Host("private").c_str(), 0755);
  // No read permission even for its owner, so the check holds for the user
  // running the tests as much as for "nobody".
  chmod(Host("private/secret.dat").c_str(), 0000);
  chmod(Host("locked").c_str(), 0555);
  chmod(Host("locked/keep.dat").c_str(), 0644);

  // Bits of the child's result: 1 secret unreadable, 2 no new file in a
  // read-only folder, 4 no delete there, 8 the readable file still opens.
  int result = AsUnprivileged([&]() {
    auto files = MakeLinuxFileSystem([](std::string_view) { return std::string(); }, dir_);
    int bits = 0;
    int error = 0;
    if (files->Open("PRIVATE\\SECRET.DAT", FileOpen::kReadOnly, &error) < 0 && error == 5) bits |= 1;
    if (files->Open("LOCKED\\NEW.DAT", FileOpen::kCreate, &error) < 0 && error == 5) bits |= 2;
    if (!files->Delete("LOCKED\\KEEP.DAT", &error) && error == 5) bits |= 4;
    if (files->Open("LOCKED\\KEEP.DAT", FileOpen::kReadOnly, &error) >= 0) bits |= 8;
    return bits;
  });
  if (result == kNoPlainUser) GTEST_SKIP() << "cannot drop root privileges to a plain user here";
  EXPECT_EQ(result, 15);
}

TEST_F(FilesLinuxTest, ALookTellsSizeChangeAndWhetherAWriterIsLeft) {
  Write("sema/node2.ra", "header\r\n");
  FileLook look;
  ASSERT_TRUE(files_->Look("SEMA\\NODE2.RA", &look));
  EXPECT_EQ(look.size, 8);
  EXPECT_EQ(look.writers, Writers::kNone);
  const int64_t stamp = look.changeStamp;

  int writer = open(Host("sema/node2.ra").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(files_->Look("SEMA\\NODE2.RA", &look));
  EXPECT_EQ(look.writers, Writers::kSome);
  ASSERT_EQ(write(writer, "text\r\n", 6), 6);
  close(writer);
  ASSERT_TRUE(files_->Look("SEMA\\NODE2.RA", &look));
  EXPECT_EQ(look.size, 14);
  EXPECT_NE(look.changeStamp, stamp);
  EXPECT_EQ(look.writers, Writers::kNone);

  // Neither a link nor a folder is a file to look at.
  ASSERT_EQ(symlink(Host("sema/node2.ra").c_str(), Host("sema/node3.ra").c_str()), 0);
  fs::create_directories(Host("sema/node4.ra"));
  EXPECT_FALSE(files_->Look("SEMA\\NODE3.RA", &look));
  EXPECT_FALSE(files_->Look("SEMA\\NODE4.RA", &look));
  EXPECT_FALSE(files_->Look("SEMA\\NODE5.RA", &look));
}

TEST_F(FilesLinuxTest, AnotherOwnersFileHasWritersThatCannotBeTold) {
  // Root's file, looked at as a plain user: one made here when running as root
  // (the look then runs as "nobody"), else the system's own /etc/passwd.
  std::string name = "SEMA\\NODE2.RA";
  if (geteuid() == 0) {
    Write("sema/node2.ra", "x");
    chmod(dir_.c_str(), 0755);
    chmod(Host("sema").c_str(), 0755);
    chmod(Host("sema/node2.ra").c_str(), 0644);
  } else {
    struct stat st {};
    if (stat("/etc/passwd", &st) != 0 || st.st_uid == geteuid()) GTEST_SKIP() << "no file of another owner to look at";
    name = "E:\\PASSWD";
  }
  int result = AsUnprivileged([&]() {
    auto files = MakeLinuxFileSystem([](std::string_view var) { return std::string(var == "ZYP_DRIVE_E" ? "/etc/" : ""); }, dir_);
    FileLook look;
    if (!files->Look(name, &look)) return 1;
    return look.writers == Writers::kUnknown && look.size > 0 ? 0 : 2;
  });
  if (result == kNoPlainUser) GTEST_SKIP() << "cannot drop root privileges to a plain user here";
  EXPECT_EQ(result, 0);
}

TEST_F(FilesLinuxTest, SharedOpensRefuseLinksInEveryModeAndLeaveTheTargetAlone) {
  Write("outside/target", "precious");
  Write("sema/old", "old\r\n");
  const std::string target = Host("outside/target");
  ASSERT_EQ(symlink(target.c_str(), Host("sema/USERDOES.1").c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), Host("sema/node2.ra").c_str()), 0);  // found without regard to case
  ASSERT_EQ(symlink(Host("outside/missing").c_str(), Host("sema/RAXIT3.0").c_str()), 0);  // dangling
  const struct {
    const char* name;
    FileOpen how;
  } cases[] = {
      {"sema/USERDOES.1", FileOpen::kReadWriteOrNew}, {"sema/USERDOES.1", FileOpen::kReadWrite},
      {"sema/USERDOES.1", FileOpen::kCreate},         {"sema/USERDOES.1", FileOpen::kReadOnly},
      {"sema/NODE2.RA", FileOpen::kAppendOrNew},      {"sema/NODE2.RA", FileOpen::kAppend},
      {"sema/RAXIT3.0", FileOpen::kCreate},           {"sema/RAXIT3.0", FileOpen::kAppendOrNew},
  };
  for (const auto& c : cases) {
    int error = 0;
    bool refused = false;
    EXPECT_EQ(files_->OpenShared(c.name, c.how, &error, &refused), -1) << c.name;
    EXPECT_TRUE(refused) << c.name;
    EXPECT_EQ(error, 5) << c.name;
  }
  EXPECT_EQ(Read("outside/target"), "precious");
  EXPECT_FALSE(fs::exists(Host("outside/missing")));
  // The link is still a name in its folder: it is seen and can be removed.
  EXPECT_TRUE(files_->Exists("sema/RAXIT3.0"));
  EXPECT_TRUE(files_->Exists("sema/RAXIT*.*"));
  int error = 0;
  EXPECT_TRUE(files_->Delete("sema/raxit3.0", &error));
  EXPECT_FALSE(fs::is_symlink(Host("sema/RAXIT3.0")));

  // Ordinary files open as before, and a missing one is created.
  bool refused = true;
  int handle = files_->OpenShared("sema/OLD", FileOpen::kAppendOrNew, &error, &refused);
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(refused);
  ASSERT_TRUE(files_->Write(handle, "more\r\n", 6, &error));
  files_->Close(handle);
  EXPECT_EQ(Read("sema/old"), "old\r\nmore\r\n");
  handle = files_->OpenShared("sema/USERDOES.7", FileOpen::kReadWriteOrNew, &error, &refused);
  ASSERT_GE(handle, 0);
  files_->Close(handle);
  EXPECT_TRUE(fs::is_regular_file(Host("sema/USERDOES.7")));
}

TEST_F(FilesLinuxTest, SharedOpensRefuseFifosAndFoldersWithoutWaiting) {
  fs::create_directories(Host("sema/NODE4.RA"));
  ASSERT_EQ(mkfifo(Host("sema/USERDOES.2").c_str(), 0600), 0);
  for (FileOpen how : {FileOpen::kReadOnly, FileOpen::kAppend, FileOpen::kReadWriteOrNew}) {
    for (const char* name : {"sema/USERDOES.2", "sema/NODE4.RA"}) {
      int error = 0;
      bool refused = true;
      // A FIFO with no other end would hold a plain open for good.
      EXPECT_EQ(files_->OpenShared(name, how, &error, &refused), -1) << name;
      EXPECT_EQ(error, 5) << name;
      EXPECT_FALSE(refused) << name;
    }
  }
}

TEST_F(FilesLinuxTest, TooManyOpenFilesIsCode4) {
  Write("a.dat", "a");
  int result = test::InChild([&]() {
    auto files = MakeLinuxFileSystem([](std::string_view) { return std::string(); }, dir_);
    int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest free descriptor
    if (probe < 0) return 98;
    close(probe);
    rlimit limit{static_cast<rlim_t>(probe + 2), static_cast<rlim_t>(probe + 2)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 97;
    int error = 0;
    for (int i = 0; i < 8; ++i) {
      if (files->Open("A.DAT", FileOpen::kReadOnly, &error) < 0) return error;
    }
    return 0;
  });
  EXPECT_EQ(result, 4);
}

TEST_F(FilesLinuxTest, CachedListingIsTrustedOnlyWhenOlderThanItsDirectorysLastChange) {
  fs::create_directories(Host("old"));
  fs::create_directories(Host("fresh"));
  env_["ZYP_DRIVE_S"] = Host("");

  // A listing read long after the last change is kept while the directory's
  // time stands still: a file slipped in under the same time is not seen ...
  AgeDirectory(Host("old"), 10);
  EXPECT_FALSE(files_->Exists("S:\\OLD\\RAXIT1.*"));
  timespec stamp = ModTime(Host("old"));
  Write("old/raxit1.0", "");
  SetModTime(Host("old"), stamp);
  EXPECT_FALSE(files_->Exists("S:\\OLD\\RAXIT1.*"));
  // ... and is read again once the time moves.
  AgeDirectory(Host("old"), 5);
  EXPECT_TRUE(files_->Exists("S:\\OLD\\RAXIT1.*"));

  // A listing read within a second of the last change is read again every time,
  // so a change in the same timestamp tick is still seen.
  EXPECT_FALSE(files_->Exists("S:\\FRESH\\RAXIT1.*"));
  stamp = ModTime(Host("fresh"));
  Write("fresh/raxit1.0", "");
  SetModTime(Host("fresh"), stamp);
  EXPECT_TRUE(files_->Exists("S:\\FRESH\\RAXIT1.*"));

  // Case-folded names come from the same listings.
  Write("fresh/useron.bbs", "");
  EXPECT_TRUE(files_->Exists("S:\\FRESH\\USERON.BBS"));

  // A directory put in the place of another is read again even under the same time.
  AgeDirectory(Host("old"), 10);
  EXPECT_FALSE(files_->Exists("S:\\OLD\\LOCKOUT.A??"));
  stamp = ModTime(Host("old"));
  fs::rename(Host("old"), Host("old.gone"));
  Write("old/lockout.ans", "");
  SetModTime(Host("old"), stamp);
  EXPECT_TRUE(files_->Exists("S:\\OLD\\LOCKOUT.A??"));
}

// A classic fcntl lock of another process (programs that lock in the old way)
// on the first bytes of a file, held until the returned descriptor is closed.
// The process is gone when the call returns -1.
int HoldLockInChild(const std::string& path, pid_t* child) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return -1;
  *child = fork();
  if (*child == 0) {
    close(ready[0]);
    close(release[1]);
    int fd = open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 10;
    char ok = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    char byte;
    while (read(release[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char ok = '0';
  if (*child < 0 || read(ready[0], &ok, 1) != 1 || ok != '1') {
    close(ready[0]);
    close(release[1]);
    if (*child > 0) waitpid(*child, nullptr, 0);
    return -1;
  }
  close(ready[0]);
  return release[1];
}

TEST_F(FilesLinuxTest, LocksBelongToTheOpenFileAndMeetThoseOfOtherProcesses) {
  Write("sema/node2.ra", "message\r\n");
  int error = 0;
  const int first = files_->OpenShared("SEMA\\NODE2.RA", FileOpen::kAppend, &error, nullptr);
  const int second = files_->OpenShared("SEMA\\NODE2.RA", FileOpen::kAppend, &error, nullptr);
  const int reader = files_->OpenShared("SEMA\\NODE2.RA", FileOpen::kReadOnly, &error, nullptr);
  const int otherReader = files_->OpenShared("SEMA\\NODE2.RA", FileOpen::kReadOnly, &error, nullptr);
  ASSERT_GE(std::min({first, second, reader, otherReader}), 0);

  // Two opens of one file in one process keep each other out, as two nodes do.
  EXPECT_EQ(files_->TryLock(first, 0, 0, LockMode::kWriting), LockTry::kLocked);
  EXPECT_EQ(files_->TryLock(second, 0, 0, LockMode::kWriting), LockTry::kBusy);
  EXPECT_EQ(files_->TryLock(reader, 0, 0, LockMode::kReading), LockTry::kBusy);
  files_->Unlock(first, 0, 0);
  // A range past the end of the file is a range like any other.
  EXPECT_EQ(files_->TryLock(first, 1 << 20, 1, LockMode::kWriting), LockTry::kLocked);
  EXPECT_EQ(files_->TryLock(second, 0, 100, LockMode::kWriting), LockTry::kLocked);
  EXPECT_EQ(files_->TryLock(second, 1 << 20, 0, LockMode::kWriting), LockTry::kBusy);
  files_->Unlock(second, 0, 100);
  files_->Unlock(first, 1 << 20, 1);
  // Readers share; a writer waits for both.
  EXPECT_EQ(files_->TryLock(reader, 0, 0, LockMode::kReading), LockTry::kLocked);
  EXPECT_EQ(files_->TryLock(otherReader, 0, 0, LockMode::kReading), LockTry::kLocked);
  EXPECT_EQ(files_->TryLock(first, 0, 0, LockMode::kWriting), LockTry::kBusy);
  files_->Close(reader);
  files_->Unlock(otherReader, 0, 0);
  EXPECT_EQ(files_->TryLock(first, 0, 0, LockMode::kWriting), LockTry::kLocked);
  // Closing the file gives its lock back.
  files_->Close(first);
  EXPECT_EQ(files_->TryLock(second, 0, 0, LockMode::kWriting), LockTry::kLocked);
  files_->Close(second);
  // A lock for writing needs a file open for writing.
  EXPECT_EQ(files_->TryLock(otherReader, 0, 0, LockMode::kWriting), LockTry::kUnsupported);
  files_->Close(otherReader);

  // Another process's lock in the old style holds its bytes only.
  pid_t child = -1;
  const int release = HoldLockInChild(Host("sema/node2.ra"), &child);
  ASSERT_GE(release, 0);
  const int writer = files_->OpenShared("SEMA\\NODE2.RA", FileOpen::kAppend, &error, nullptr);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(files_->TryLock(writer, 0, 0, LockMode::kWriting), LockTry::kBusy);
  EXPECT_EQ(files_->TryLock(writer, 5, 1, LockMode::kWriting), LockTry::kBusy);
  EXPECT_EQ(files_->TryLock(writer, 10, 5, LockMode::kWriting), LockTry::kLocked);
  files_->Unlock(writer, 10, 5);
  close(release);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(files_->TryLock(writer, 0, 0, LockMode::kWriting), LockTry::kLocked);
  files_->Close(writer);
}

TEST_F(FilesLinuxTest, AHandleIsStillNamedUntilItsNameLeadsElsewhere) {
  Write("sema/node2.ra", "a");
  int error = 0;
  const int handle = files_->OpenShared("SEMA\\NODE2.RA", FileOpen::kAppend, &error, nullptr);
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(files_->StillNamed(handle, "sema\\node2.ra"));
  // Taken away by the receiver ...
  fs::rename(Host("sema/node2.ra"), Host("sema/node2.$ra"));
  EXPECT_FALSE(files_->StillNamed(handle, "SEMA\\NODE2.RA"));
  EXPECT_TRUE(files_->StillNamed(handle, "SEMA\\NODE2.$RA"));
  // ... and another file under the name since.
  Write("sema/node2.ra", "b");
  EXPECT_FALSE(files_->StillNamed(handle, "SEMA\\NODE2.RA"));
  fs::remove(Host("sema/node2.$ra"));
  EXPECT_FALSE(files_->StillNamed(handle, "SEMA\\NODE2.$RA"));
  files_->Close(handle);
  EXPECT_FALSE(files_->StillNamed(handle, "SEMA\\NODE2.RA"));
}

TEST_F(FilesLinuxTest, ASharedFolderIsListedAfreshAndItsWritersAreNeverTold) {
  FakeClock clock;
  auto files = MakeLinuxFileSystem([this](std::string_view name) { return Env(name); }, dir_, [&clock] { return clock.NowMs(); });
  fs::create_directories(Host("sema"));
  Write("sema/node2.ra", "x");
  std::string kind = "?";
  // A temporary folder is local; the setting decides either way.
  EXPECT_FALSE(files->SharedFolder("SEMA\\", &kind));
  EXPECT_EQ(kind, "");
  env_["ZYP_SHARED"] = "1";
  EXPECT_TRUE(files->SharedFolder("SEMA\\", &kind));
  EXPECT_EQ(kind, "ZYP_SHARED=1");
  env_["ZYP_SHARED"] = "0";
  EXPECT_FALSE(files->SharedFolder("SEMA\\", &kind));

  // The same folder, its time standing still over a new file: locally the
  // listing is trusted; shared, it is read again once 250 ms old.
  for (const char* setting : {"", "1"}) {
    SCOPED_TRACE(std::string("ZYP_SHARED=") + setting);
    env_["ZYP_SHARED"] = setting;
    AgeDirectory(Host("sema"), 10);
    EXPECT_FALSE(files->Exists("SEMA\\RAXIT2.*"));
    const timespec stamp = ModTime(Host("sema"));
    Write("sema/raxit2.0", "");
    SetModTime(Host("sema"), stamp);
    clock.Advance(200);
    EXPECT_FALSE(files->Exists("SEMA\\RAXIT2.*"));
    clock.Advance(50);
    EXPECT_EQ(files->Exists("SEMA\\RAXIT2.*"), *setting == '1');
    fs::remove(Host("sema/raxit2.0"));
    clock.Advance(10000);
  }

  // A lease sees this machine's writers only: in a shared folder none is told.
  FileLook look;
  ASSERT_TRUE(files->Look("SEMA\\NODE2.RA", &look));
  EXPECT_EQ(look.writers, Writers::kUnknown);
  env_["ZYP_SHARED"] = "";
  ASSERT_TRUE(files->Look("SEMA\\NODE2.RA", &look));
  EXPECT_EQ(look.writers, Writers::kNone);
}

TEST_F(FilesLinuxTest, ARememberedNameFollowsItsFileWhenItGoesOrAnotherTakesItsPlace) {
  Write("drive/sema/USERDOES.3", "first");
  int error = 0;
  std::string host;
  ASSERT_TRUE(files_->Resolve("D:\\SEMA\\USERDOES.3", false, &host, &error));
  EXPECT_EQ(host, Host("drive/sema/USERDOES.3"));
  // Gone and back under another spelling: found at once, while the folders
  // above are still trusted.
  fs::remove(Host("drive/sema/USERDOES.3"));
  EXPECT_FALSE(files_->Exists("D:\\SEMA\\USERDOES.3"));
  Write("drive/sema/userdoes.3", "second");
  EXPECT_TRUE(files_->Exists("D:\\SEMA\\USERDOES.3"));
  int handle = files_->Open("D:\\SEMA\\USERDOES.3", FileOpen::kReadOnly, &error);
  ASSERT_GE(handle, 0);
  char buffer[16] = {};
  size_t got = 0;
  ASSERT_TRUE(files_->Read(handle, buffer, sizeof buffer, &got, &error));
  EXPECT_EQ(std::string(buffer, got), "second");
  // The open file is the one its name leads to until another file takes the name.
  EXPECT_TRUE(files_->StillNamed(handle, "D:\\SEMA\\USERDOES.3"));
  Write("drive/sema/new", "third");
  fs::rename(Host("drive/sema/new"), Host("drive/sema/userdoes.3"));
  EXPECT_FALSE(files_->StillNamed(handle, "D:\\SEMA\\USERDOES.3"));
  files_->Close(handle);
  // A file created in its place after a delete keeps the spelling the folder has.
  handle = files_->Open("D:\\SEMA\\USERDOES.3", FileOpen::kCreate, &error);
  ASSERT_GE(handle, 0);
  files_->Close(handle);
  EXPECT_TRUE(fs::exists(Host("drive/sema/userdoes.3")));
  EXPECT_FALSE(fs::exists(Host("drive/sema/USERDOES.3")));
  ASSERT_TRUE(files_->Delete("D:\\SEMA\\USERDOES.3", &error));
  EXPECT_FALSE(files_->StillNamed(-1, "D:\\SEMA\\USERDOES.3"));
}

TEST_F(FilesLinuxTest, ReadAtLeavesThePositionAlone) {
  Write("records.dat", "0123456789");
  int error = 0;
  int handle = files_->Open("RECORDS.DAT", FileOpen::kReadOnly, &error);
  ASSERT_GE(handle, 0);
  char buffer[8] = {};
  size_t got = 0;
  ASSERT_TRUE(files_->ReadAt(handle, 6, buffer, sizeof buffer, &got, &error));
  EXPECT_EQ(std::string(buffer, got), "6789");  // short at the end
  ASSERT_TRUE(files_->Read(handle, buffer, 3, &got, &error));
  EXPECT_EQ(std::string(buffer, got), "012");
  EXPECT_FALSE(files_->ReadAt(handle, -1, buffer, 1, &got, &error));
  files_->Close(handle);
  EXPECT_FALSE(files_->ReadAt(handle, 0, buffer, 1, &got, &error));
  EXPECT_EQ(error, 6);
}

TEST_F(FilesLinuxTest, AStampTellsWhatANameIsWithoutOpeningOrFollowingIt) {
  Write("sema/USERDOES.2", "abc");
  fs::create_directories(Host("sema/USERDOES.4"));
  ASSERT_EQ(symlink(Host("sema/USERDOES.2").c_str(), Host("sema/USERDOES.5").c_str()), 0);
  ASSERT_EQ(symlink(Host("sema/gone").c_str(), Host("sema/USERDOES.6").c_str()), 0);
  const FileStamp plain = files_->StampOf("SEMA\\USERDOES.2");
  EXPECT_EQ(plain.kind, FileKind::kPlain);
  EXPECT_EQ(plain.size, 3);
  EXPECT_FALSE(plain.settled);  // written just now
  EXPECT_EQ(files_->StampOf("SEMA\\USERDOES.3").kind, FileKind::kNone);
  EXPECT_EQ(files_->StampOf("NOSUCH\\USERDOES.3").kind, FileKind::kNone);
  for (const char* other : {"SEMA\\USERDOES.4", "SEMA\\USERDOES.5", "SEMA\\USERDOES.6"}) {
    EXPECT_EQ(files_->StampOf(other).kind, FileKind::kOther) << other;
  }
  // Same file, same stamp; grown, or another file in its place, another stamp.
  EXPECT_TRUE(files_->StampOf("sema\\userdoes.2").SameAs(plain));
  std::ofstream(Host("sema/USERDOES.2"), std::ios::app) << "d";
  EXPECT_FALSE(files_->StampOf("SEMA\\USERDOES.2").SameAs(plain));
  const FileStamp grown = files_->StampOf("SEMA\\USERDOES.2");
  Write("sema/next", "abcd");
  fs::rename(Host("sema/next"), Host("sema/USERDOES.2"));
  EXPECT_FALSE(files_->StampOf("SEMA\\USERDOES.2").SameAs(grown));
}

TEST_F(FilesLinuxTest, ANewFileIsFoundAtOnceWhileTheFoldersAboveAreTrusted) {
  fs::create_directories(Host("drive/sema"));
  EXPECT_FALSE(files_->Exists("D:\\SEMA\\NODE5.RA"));
  EXPECT_FALSE(files_->Exists("D:\\SEMA\\RAXIT5.*"));
  Write("drive/sema/node5.ra", "x");
  Write("drive/sema/raxit5.kck", "");
  EXPECT_TRUE(files_->Exists("D:\\SEMA\\NODE5.RA"));
  EXPECT_TRUE(files_->Exists("D:\\SEMA\\RAXIT5.*"));
  // A second spelling of a folder above, made while it is trusted, is taken
  // once it has been looked at again.
  Write("drive/SEMA/NODE5.RA", "upper");
  EXPECT_TRUE(files_->Exists("D:\\sema\\node5.ra"));
  int64_t size = 0;
  ASSERT_TRUE(files_->FindSize("D:\\sema\\node5.ra", &size));
  EXPECT_EQ(size, 1);
  clock_.Advance(kTrustedMs);
  ASSERT_TRUE(files_->FindSize("D:\\sema\\node5.ra", &size));
  EXPECT_EQ(size, 5);
}

}  // namespace
}  // namespace zyp::platform

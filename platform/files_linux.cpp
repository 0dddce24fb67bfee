// The host file system under DOS names: drive letters mapped to folders,
// backslashes as separators, components found without regard to letter case
// through a per-directory listing cache, and OS errors as DOS error codes.
//
// A DOS name stands for one file even where the host folder holds several
// spellings of it (USERON.BBS and useron.bbs): each component is the entry
// that comes first in byte order among those equal to it without regard to
// case, however the name was spelled, so every open, create, existence test,
// delete and rename of one name reaches the same file.
//
// A name found once is remembered with the host path it led to: the next use
// goes straight to that path, the host itself telling whether the file is
// still there. The folders above a name are trusted for five seconds after each
// look at them (a new spelling of one of them is seen that much later); the
// folder that decides "not there", and the folder of a directory search, is
// looked at every time, once.
//
// DOS codes beyond the common ones: 6 for a handle this file system did not
// open, 17 for a rename across devices, 31 (general failure) for any other OS
// error. Reads and seeks that fail give 100, writes that fail give 101.
#include "platform/files_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_map>

#include "common/dos_names.h"
#include "platform/dos_errors.h"

namespace zyp::platform {
namespace {

// A listing read within this time of its directory's last change may miss a
// change made in the same timestamp tick; it is read again on the next use.
constexpr int64_t kRacyNanoseconds = 1'000'000'000;
// Directories whose listings are kept; past this the cache starts over.
constexpr size_t kMaxCachedDirs = 256;
// Rounds of "open, else create exclusively" while other nodes race for a name.
constexpr int kSharedOpenTries = 3;
// Names whose host paths are remembered; past this they are found afresh.
constexpr size_t kMaxRememberedNames = 1024;
// How long a checked listing is trusted for the folders above a name.
constexpr int64_t kTrustedListingMs = 5000;
// How long a listing of a folder other machines share is trusted: less than
// the door's check period, so every check looks afresh.
constexpr int64_t kSharedListingMs = 250;

// File systems whose files other machines may change, by their statfs type.
struct SharedType {
  uint32_t magic;
  const char* kind;
};
constexpr SharedType kSharedTypes[] = {
    {0x6969, "nfs"},          {0x517B, "smb"},          {0xFF534D42, "cifs"},   {0xFE534D42, "smb2"},
    {0x65735546, "fuse"},     {0x01021997, "9p"},       {0x00C36400, "ceph"},   {0x5346414F, "afs"},
    {0x6B414653, "afs"},      {0x73757245, "coda"},     {0x564C, "ncp"},        {0x7461636F, "ocfs2"},
    {0x01161970, "gfs2"},
};

// The kind of a shared file system type, or null for one only this machine changes.
const char* SharedKind(uint32_t magic) {
  for (const SharedType& type : kSharedTypes) {
    if (type.magic == magic) return type.kind;
  }
  return nullptr;
}

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int64_t RealNanoseconds() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

int64_t HostSteadyMilliseconds() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds(now) / 1'000'000;
}

// An error that means the remembered path leads nowhere any more.
bool PathGone(int err) { return err == ENOENT || err == ENOTDIR; }

// The part of a DOS name after its last separator (or drive).
std::string_view LastComponent(std::string_view name) {
  size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

uint64_t Identity(const struct stat& st) {
  return static_cast<uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(st.st_ino);
}

// Heterogeneous lookups of remembered names by string_view.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// The DOS code of an OS error from opening, finding or removing a file. A
// missing entry is "file not found" only when its directory exists.
int OpenErrorCode(int err, const std::string& hostPath) {
  switch (err) {
    case ENOENT: {
      size_t slash = hostPath.find_last_of('/');
      std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
      struct stat st {};
      return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kDosFileNotFound : kDosPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case EXDEV:
      return kDosNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EFBIG:
      return kDosWriteError;
    default:
      return kDosGeneralFailure;
  }
}

void SetError(int* dosError, int code) {
  if (dosError != nullptr) *dosError = code;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// A DOS name taken apart: the host folder it starts from and the components
// below it ("." and ".." already applied). The first `hostComponents` are the
// current directory's, host names that are taken as they stand.
struct ParsedName {
  std::string base;
  std::vector<std::string> components;
  size_t hostComponents = 0;
  bool trailingSeparator = false;
};

struct DirEntry {
  std::string name;
  bool folder = false;  // the listing itself says it is a directory (not a link to one)
};

struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtimeNs = 0;
  int64_t readAtNs = 0;
  int64_t checkedAtMs = 0;  // steady time of the last look that found it current
  // A folder other machines share: trusted only briefly, whatever its time says.
  bool shared = false;
  int64_t readAtSteadyMs = 0;
  std::vector<DirEntry> entries;  // as the folder lists them, without "." and ".."
  // Upper-case form of a name -> the first entry (in name order) with that form.
  std::unordered_map<std::string, size_t> firstByFold;
};

struct OpenHandle {
  bool writable = false;
  uint64_t identity = 0;
  // The kernel or file system refused locks held by the open file: locks of
  // the process (which any close of the file ends) are used instead.
  bool processLocks = false;
};

// A name found once, with what it was found through: for each folder on the
// way, the entry taken there (looked up again by its upper-case form).
struct RememberedName {
  std::string hostPath;
  struct Step {
    std::string dir;
    std::string fold;
    std::string entry;
  };
  std::vector<Step> steps;
  uint64_t epoch = 0;          // the listings' epoch it was last checked against
  int64_t trustedUntilMs = 0;  // the folders on the way need no look before this
};

// A read lease is granted only while no process has the file open for
// writing; taken and given back at once, it tells whether a writer is left. A
// writer that opens the file in that instant waits for the give-back, which
// would be signalled to this process: the signal is one that is ignored.
Writers WritersOf(int fd) {
  if (fcntl(fd, F_SETSIG, SIGURG) != 0) return Writers::kUnknown;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return Writers::kNone;
  }
  return errno == EAGAIN ? Writers::kSome : Writers::kUnknown;
}

bool Creates(FileOpen how) {
  return how == FileOpen::kCreate || how == FileOpen::kReadWriteOrNew || how == FileOpen::kAppendOrNew;
}

// The open(2) flags of a mode, without O_CREAT.
int AccessFlags(FileOpen how) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (how) {
    case FileOpen::kReadWrite: flags |= O_RDWR; break;
    case FileOpen::kCreate: flags |= O_RDWR | O_TRUNC; break;
    case FileOpen::kReadWriteOrNew: flags |= O_RDWR; break;
    case FileOpen::kReadOnly: flags |= O_RDONLY; break;
    case FileOpen::kAppend: flags |= O_WRONLY | O_APPEND; break;
    case FileOpen::kAppendOrNew: flags |= O_WRONLY | O_APPEND; break;
  }
  return flags;
}

// True when a name that stat() cannot reach is a symbolic link (whose target is
// missing); *st then describes the link itself.
bool DanglingLink(const std::string& path, struct stat* st) {
  return errno == ENOENT && lstat(path.c_str(), st) == 0 && S_ISLNK(st->st_mode);
}

class LinuxFileSystem : public FileSystem {
 public:
  LinuxFileSystem(std::function<std::string(std::string_view)> getEnv, std::string startDir,
                  std::function<int64_t()> steadyMs)
      : getEnv_(std::move(getEnv)), steadyMs_(std::move(steadyMs)) {
    if (startDir.empty() || startDir.front() != '/') {
      char buffer[4096];
      std::string cwd = getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
      startDir = startDir.empty() ? cwd : JoinHost(cwd, startDir);
    }
    currentDir_ = StripTrailingSlashes(startDir);
  }

  ~LinuxFileSystem() override {
    for (const auto& [fd, info] : handles_) close(fd);
  }

  bool Resolve(std::string_view name, bool forCreate, std::string* hostPath, int* dosError) override {
    // A remembered path is only given out once the host confirms it.
    if (const RememberedName* known = Remembered(name)) {
      struct stat st {};
      if (stat(known->hostPath.c_str(), &st) == 0) {
        *hostPath = known->hostPath;
        return true;
      }
      Forget(name);
    }
    return ResolveFresh(name, forCreate, true, hostPath, dosError);
  }

  bool Exists(std::string_view pattern) override {
    if (pattern.empty()) return false;
    if (HasWildcards(LastComponent(pattern))) return FirstMatch(pattern).has_value();
    if (const RememberedName* known = Remembered(pattern)) {
      struct stat st {};
      if (stat(known->hostPath.c_str(), &st) == 0) return true;
      Forget(pattern);
    }
    std::string host;
    return ResolveFresh(pattern, false, false, &host, nullptr);
  }

  int Open(std::string_view name, FileOpen how, int* dosError) override {
    const bool creates = Creates(how);
    std::string host;
    bool remembered = false;
    if (!Locate(name, creates, &host, dosError, &remembered)) return -1;
    // A remembered path opens only what is there: a file gone since is found
    // afresh before one is created, so it gets the spelling the folder has now.
    int fd = open(host.c_str(), AccessFlags(how) | (creates && !remembered ? O_CREAT : 0), 0666);
    if (fd < 0 && remembered && PathGone(errno)) {
      Forget(name);
      if (!ResolveFresh(name, creates, true, &host, dosError)) return -1;
      fd = open(host.c_str(), AccessFlags(how) | (creates ? O_CREAT : 0), 0666);
    }
    if (fd < 0) {
      SetError(dosError, OpenErrorCode(errno, host));
      return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {  // DOS cannot open a directory as a file
      close(fd);
      SetError(dosError, kDosAccessDenied);
      return -1;
    }
    handles_[fd] = OpenHandle{how != FileOpen::kReadOnly, Identity(st)};
    return fd;
  }

  int OpenShared(std::string_view name, FileOpen how, int* dosError, bool* refusedLink) override {
    if (refusedLink != nullptr) *refusedLink = false;
    const bool creates = Creates(how);
    std::string host;
    bool remembered = false;
    if (!Locate(name, creates, &host, dosError, &remembered)) return -1;
    // O_NONBLOCK: a planted FIFO must not hold the door in open().
    const int flags = AccessFlags(how) | O_NOFOLLOW | O_NONBLOCK;
    int fd = -1;
    int err = 0;
    // An existing file is opened as it is; a missing one is created with
    // O_EXCL, which never follows a link. When another node creates the name
    // in between, the open of an existing file is tried again. A remembered
    // path that leads nowhere now is found afresh before anything is created.
    auto attempt = [&](bool mayCreate) {
      for (int round = 0; round < kSharedOpenTries && fd < 0; ++round) {
        fd = open(host.c_str(), flags, 0666);
        err = errno;
        if (fd >= 0 || err != ENOENT || !mayCreate) break;
        fd = open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
        err = errno;
        if (fd >= 0 || err != EEXIST) break;
      }
    };
    attempt(creates && !remembered);
    if (fd < 0 && remembered && PathGone(err)) {
      Forget(name);
      if (!ResolveFresh(name, creates, true, &host, dosError)) return -1;
      attempt(creates);
    }
    if (fd < 0) {
      struct stat st {};
      const bool named = lstat(host.c_str(), &st) == 0;
      if (named && S_ISLNK(st.st_mode)) {
        if (refusedLink != nullptr) *refusedLink = true;
        SetError(dosError, kDosAccessDenied);
      } else if (named && !S_ISREG(st.st_mode)) {  // a FIFO without a reader, a device
        SetError(dosError, kDosAccessDenied);
      } else {
        SetError(dosError, OpenErrorCode(err, host));
      }
      return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // no directory, FIFO or device
      close(fd);
      SetError(dosError, kDosAccessDenied);
      return -1;
    }
    handles_[fd] = OpenHandle{how != FileOpen::kReadOnly, Identity(st)};
    return fd;
  }

  bool Read(int handle, void* buffer, size_t size, size_t* got, int* dosError) override {
    *got = 0;
    if (!handles_.contains(handle)) {
      SetError(dosError, kDosInvalidHandle);
      return false;
    }
    auto* out = static_cast<char*>(buffer);
    while (*got < size) {
      ssize_t n = read(handle, out + *got, size - *got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        SetError(dosError, kDosReadError);
        return false;
      }
      if (n == 0) break;
      *got += static_cast<size_t>(n);
    }
    return true;
  }

  bool ReadAt(int handle, int64_t position, void* buffer, size_t size, size_t* got, int* dosError) override {
    *got = 0;
    if (!handles_.contains(handle)) {
      SetError(dosError, kDosInvalidHandle);
      return false;
    }
    if (position < 0) {
      SetError(dosError, kDosReadError);
      return false;
    }
    auto* out = static_cast<char*>(buffer);
    while (*got < size) {
      const size_t wanted = size - *got;
      ssize_t n = pread(handle, out + *got, wanted, static_cast<off_t>(position) + static_cast<off_t>(*got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        SetError(dosError, kDosReadError);
        return false;
      }
      *got += static_cast<size_t>(n);
      if (static_cast<size_t>(n) < wanted) break;  // a plain file ends there: no second call to learn it
    }
    return true;
  }

  bool StillNamed(int handle, std::string_view name) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return false;
    struct stat st {};
    if (!StatName(name, false, &st)) return false;
    return Identity(st) == it->second.identity;
  }

  // True when the handle is one of ours and open for writing.
  bool Writable(int handle, int* dosError) const {
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
      SetError(dosError, kDosInvalidHandle);
      return false;
    }
    if (!it->second.writable) {
      SetError(dosError, kDosAccessDenied);
      return false;
    }
    return true;
  }

  bool Write(int handle, const void* buffer, size_t size, int* dosError) override {
    if (!Writable(handle, dosError)) return false;
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(handle, in + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        SetError(dosError, kDosWriteError);
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool Seek(int handle, int64_t position, int* dosError) override {
    if (!handles_.contains(handle)) {
      SetError(dosError, kDosInvalidHandle);
      return false;
    }
    if (position < 0 || lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) {
      SetError(dosError, kDosReadError);
      return false;
    }
    return true;
  }

  bool SeekEnd(int handle, int* dosError) override {
    if (!handles_.contains(handle)) {
      SetError(dosError, kDosInvalidHandle);
      return false;
    }
    if (lseek(handle, 0, SEEK_END) < 0) {
      SetError(dosError, kDosReadError);
      return false;
    }
    return true;
  }

  int64_t Size(int handle) override {
    struct stat st {};
    if (!handles_.contains(handle) || fstat(handle, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  bool Truncate(int handle, int* dosError) override {
    if (!Writable(handle, dosError)) return false;
    off_t at = lseek(handle, 0, SEEK_CUR);
    if (at < 0 || ftruncate(handle, at) != 0) {
      SetError(dosError, kDosWriteError);
      return false;
    }
    return true;
  }

  void Close(int handle) override {
    if (handles_.erase(handle) != 0) close(handle);
  }

  LockTry TryLock(int handle, int64_t start, int64_t length, LockMode mode) override {
    auto it = handles_.find(handle);
    const bool writing = mode == LockMode::kWriting;
    if (it == handles_.end() || (writing && !it->second.writable) || start < 0 || length < 0) {
      return LockTry::kUnsupported;
    }
    int result = SetLock(handle, &it->second, writing ? F_WRLCK : F_RDLCK, start, length);
    if (result == 0) return LockTry::kLocked;
    return errno == EAGAIN || errno == EACCES ? LockTry::kBusy : LockTry::kUnsupported;
  }

  void Unlock(int handle, int64_t start, int64_t length) override {
    auto it = handles_.find(handle);
    if (it != handles_.end()) (void)SetLock(handle, &it->second, F_UNLCK, start, length);
  }


  bool Delete(std::string_view name, int* dosError) override {
    std::string host;
    bool remembered = false;
    if (!Locate(name, false, &host, dosError, &remembered)) return false;
    int result = unlink(host.c_str());
    if (result != 0 && remembered && PathGone(errno)) {
      Forget(name);
      if (!ResolveFresh(name, false, true, &host, dosError)) return false;
      result = unlink(host.c_str());
    }
    if (result != 0) {
      SetError(dosError, OpenErrorCode(errno, host));
      return false;
    }
    Forget(name);
    return true;
  }

  bool Rename(std::string_view from, std::string_view to, int* dosError) override {
    std::string source, target;
    if (!Resolve(from, false, &source, dosError)) return false;
    if (!ResolveFresh(to, true, true, &target, dosError)) return false;
    struct stat st {};
    if (source != target && lstat(target.c_str(), &st) == 0) {  // DOS never renames over a file
      SetError(dosError, kDosAccessDenied);
      return false;
    }
    if (rename(source.c_str(), target.c_str()) != 0) {
      SetError(dosError, OpenErrorCode(errno, target));
      return false;
    }
    Forget(from);
    Forget(to);
    return true;
  }

  bool FindSize(std::string_view pattern, int64_t* size) override {
    if (pattern.empty()) return false;
    struct stat st {};
    if (HasWildcards(LastComponent(pattern))) {
      std::optional<std::string> match = FirstMatch(pattern);
      if (!match || stat(match->c_str(), &st) != 0) return false;
    } else if (!StatName(pattern, false, &st)) {
      return false;
    }
    *size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    return true;
  }

  bool Look(std::string_view name, FileLook* look) override {
    std::string host;
    bool remembered = false;
    if (!Locate(name, false, &host, nullptr, &remembered)) return false;
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    int fd = open(host.c_str(), kFlags);
    if (fd < 0 && remembered && PathGone(errno)) {
      Forget(name);
      if (!ResolveFresh(name, false, true, &host, nullptr)) return false;
      fd = open(host.c_str(), kFlags);
    }
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return false;
    }
    look->size = static_cast<int64_t>(st.st_size);
    look->changeStamp = Nanoseconds(st.st_mtim);
    // A lease sees the writers of this machine only.
    look->writers = SharedDevice(st.st_dev, host) ? Writers::kUnknown : WritersOf(fd);
    close(fd);
    return true;
  }

  FileStamp StampOf(std::string_view name) override {
    FileStamp stamp;
    struct stat st {};
    std::string host;
    bool remembered = false;
    int error = 0;
    if (!Locate(name, false, &host, &error, &remembered)) {
      // Only "not there" is nothing; a name that cannot be looked at is something.
      if (error != kDosFileNotFound && error != kDosPathNotFound) stamp.kind = FileKind::kOther;
      return stamp;
    }
    int result = lstat(host.c_str(), &st);
    if (result != 0 && remembered && PathGone(errno)) {
      Forget(name);
      if (!ResolveFresh(name, false, true, &host, &error)) return stamp;
      result = lstat(host.c_str(), &st);
    }
    if (result != 0) {
      if (!PathGone(errno)) stamp.kind = FileKind::kOther;
      return stamp;
    }
    stamp.kind = S_ISREG(st.st_mode) ? FileKind::kPlain : FileKind::kOther;
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.identity = Identity(st);
    // The change time moves with every write and every rename, and no program can set it back.
    const int64_t changed = std::max(Nanoseconds(st.st_ctim), Nanoseconds(st.st_mtim));
    stamp.changedNs = changed;
    stamp.settled = RealNanoseconds() - changed > kRacyNanoseconds;
    return stamp;
  }

  bool SharedFolder(std::string_view name, std::string* kind) override {
    const Setting setting = SharedSetting();
    if (setting != Setting::kDetect) {
      if (kind != nullptr) *kind = setting == Setting::kShared ? "ZYP_SHARED=1" : "";
      return setting == Setting::kShared;
    }
    std::string host;
    struct stat st {};
    if (!Resolve(name, false, &host, nullptr) || stat(host.c_str(), &st) != 0) return false;
    auto [it, added] = devices_.try_emplace(st.st_dev);
    if (added) it->second = DetectKind(host);
    if (kind != nullptr) *kind = it->second;
    return !it->second.empty();
  }

  std::string CurrentDir() override { return currentDir_; }

  bool ChangeDir(std::string_view name, int* dosError) override {
    std::string host;
    int error = 0;
    if (!Resolve(name, false, &host, &error)) {
      SetError(dosError, error == kDosFileNotFound ? kDosPathNotFound : error);
      return false;
    }
    struct stat st {};
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetError(dosError, kDosPathNotFound);
      return false;
    }
    currentDir_ = host;
    remembered_.clear();  // relative names now start elsewhere
    return true;
  }

 private:
  enum class Setting : uint8_t { kDetect, kShared, kLocal };

  // ZYP_SHARED: 1 takes every folder as shared, 0 none, anything else detects.
  Setting SharedSetting() const {
    const std::string value = getEnv_ ? getEnv_("ZYP_SHARED") : std::string();
    if (value == "1") return Setting::kShared;
    if (value == "0") return Setting::kLocal;
    return Setting::kDetect;
  }

  // The kind of shared file system a host path lies on; empty when local.
  static std::string DetectKind(const std::string& host) {
    struct statfs fs {};
    if (statfs(host.c_str(), &fs) != 0) return std::string();
    const char* kind = SharedKind(static_cast<uint32_t>(fs.f_type));
    return kind != nullptr ? std::string(kind) : std::string();
  }

  // Whether a device (host path on it given) is shared with other machines.
  bool SharedDevice(dev_t dev, const std::string& host) {
    const Setting setting = SharedSetting();
    if (setting != Setting::kDetect) return setting == Setting::kShared;
    auto [it, added] = devices_.try_emplace(dev);
    if (added) it->second = DetectKind(host);
    return !it->second.empty();
  }

  // One fcntl lock call on the open file, falling back to the process's locks
  // where the open file's cannot be had.
  static int SetLock(int fd, OpenHandle* handle, short type, int64_t start, int64_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(start);
    lock.l_len = static_cast<off_t>(length);
    if (!handle->processLocks) {
      if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
      if (errno != EINVAL) return -1;
      handle->processLocks = true;
    }
    return fcntl(fd, F_SETLK, &lock);
  }


  static std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }

  // Appends the components of a path to `out`: empty parts and "." are
  // skipped, ".." drops the last component but never climbs above the start.
  // `kept`, when given, is lowered to the count of components that stay from before.
  static void AppendComponents(std::string_view path, bool dosSeparators, std::vector<std::string>* out,
                               size_t* kept = nullptr) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = dosSeparators ? path.find_first_of("\\/", start) : path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      std::string_view part = path.substr(start, end - start);
      if (part == "..") {
        if (!out->empty()) out->pop_back();
        if (kept != nullptr) *kept = std::min(*kept, out->size());
      } else if (!part.empty() && part != ".") {
        out->emplace_back(part);
      }
      start = end + 1;
    }
  }

  // Takes a DOS name apart. "X:" starts at the folder drive X is mapped to (with
  // or without a backslash after it), a leading separator at the host root, and
  // anything else at the current directory.
  bool Parse(std::string_view name, ParsedName* parsed, int* dosError) {
    if (name.find('\0') != std::string_view::npos) {  // no host name can hold it
      *dosError = kDosFileNotFound;
      return false;
    }
    parsed->base = "/";
    parsed->components.clear();
    parsed->hostComponents = 0;
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (drive) {
      const char letter = static_cast<char>(name[0] & ~0x20);
      std::string mapped = getEnv_ ? getEnv_(std::string("ZYP_DRIVE_") + letter) : std::string();
      if (mapped.empty()) {
        *dosError = kDosPathNotFound;
        return false;
      }
      parsed->base = StripTrailingSlashes(mapped);
      name.remove_prefix(2);
    } else if (name.empty() || (name.front() != '\\' && name.front() != '/')) {
      AppendComponents(currentDir_, false, &parsed->components);
      parsed->hostComponents = parsed->components.size();
    }
    parsed->trailingSeparator = !name.empty() && (name.back() == '\\' || name.back() == '/');
    AppendComponents(name, true, &parsed->components, &parsed->hostComponents);
    return true;
  }

  // The host path of a name: the remembered one (*remembered set; the caller's
  // operation tells whether it still leads somewhere), else found afresh.
  bool Locate(std::string_view name, bool forCreate, std::string* hostPath, int* dosError, bool* remembered) {
    if (const RememberedName* known = Remembered(name)) {
      *hostPath = known->hostPath;
      *remembered = true;
      return true;
    }
    *remembered = false;
    return ResolveFresh(name, forCreate, true, hostPath, dosError);
  }

  // Stats what a name leads to (lstat with `ownEntry`: a link is not followed),
  // finding it afresh when the remembered path has gone.
  bool StatName(std::string_view name, bool ownEntry, struct stat* st) {
    std::string host;
    bool remembered = false;
    if (!Locate(name, false, &host, nullptr, &remembered)) return false;
    auto look = [&] { return (ownEntry ? lstat(host.c_str(), st) : stat(host.c_str(), st)) == 0; };
    if (look()) return true;
    if (!remembered || !PathGone(errno)) return false;
    Forget(name);
    return ResolveFresh(name, false, true, &host, nullptr) && look();
  }

  // Finds a name through freshly checked listings and remembers it when it is there.
  bool ResolveFresh(std::string_view name, bool forCreate, bool refuseWildcards, std::string* hostPath, int* dosError) {
    ParsedName parsed;
    int error = 0;
    if (!Parse(name, &parsed, &error)) {
      SetError(dosError, error);
      return false;
    }
    if (refuseWildcards) {
      for (size_t i = parsed.hostComponents; i < parsed.components.size(); ++i) {  // a file is named without wildcards
        if (HasWildcards(parsed.components[i])) {
          SetError(dosError, i + 1 == parsed.components.size() ? kDosFileNotFound : kDosPathNotFound);
          return false;
        }
      }
    }
    RememberedName found;
    bool present = false;
    if (!ResolveParsed(parsed, forCreate, &found, &present, dosError)) return false;
    *hostPath = found.hostPath;
    if (present) Remember(name, std::move(found));
    return true;
  }

  // A remembered name whose folders are still as they were, or null. The
  // folders are looked at again (from their listings, each checked at most once
  // a second) only when a listing was read again or the trust has run out.
  const RememberedName* Remembered(std::string_view name) {
    auto it = remembered_.find(name);
    if (it == remembered_.end()) return nullptr;
    const int64_t now = SteadyMilliseconds();
    if (it->second.epoch == epoch_ && now < it->second.trustedUntilMs) return &it->second;
    int64_t until = now + kTrustedListingMs;
    for (const RememberedName::Step& step : it->second.steps) {
      int listError = 0;
      const Listing* listing = ListingOf(step.dir, &listError, nullptr, true);
      if (listing == nullptr || !Names(*listing, step.fold, step.entry)) {
        remembered_.erase(it);
        return nullptr;
      }
      until = std::min(until, TrustedUntil(*listing));
    }
    it->second.epoch = epoch_;
    it->second.trustedUntilMs = until;
    return &it->second;
  }

  // True when `entry` is still the one a listing gives for the upper-case form.
  static bool Names(const Listing& listing, const std::string& fold, const std::string& entry) {
    auto it = listing.firstByFold.find(fold);
    return it != listing.firstByFold.end() && listing.entries[it->second].name == entry;
  }

  void Remember(std::string_view name, RememberedName found) {
    if (remembered_.size() >= kMaxRememberedNames) remembered_.clear();
    found.epoch = epoch_;
    found.trustedUntilMs = SteadyMilliseconds() + kTrustedListingMs;
    remembered_.insert_or_assign(std::string(name), std::move(found));
  }

  void Forget(std::string_view name) {
    auto it = remembered_.find(name);
    if (it != remembered_.end()) remembered_.erase(it);
  }

  // Finds the host path of a parsed name, component by component through the
  // directory listings: each DOS component is the first entry in name order
  // that equals it without regard to case. Only where a folder cannot be listed
  // (searchable but not readable) is the spelling as given all there is. The
  // folders above the last component are taken from trusted listings (a
  // listing that says an entry is a directory needs no look at it); the folder
  // of the last component is looked at once, now. *present tells whether the
  // name is there, with the steps that found it in `found` (none when a
  // listing could not be read, which cannot be checked again later).
  bool ResolveParsed(const ParsedName& parsed, bool forCreate, RememberedName* found, bool* present, int* dosError) {
    *present = false;
    std::string dir = parsed.base;
    for (size_t i = 0; i < parsed.hostComponents; ++i) dir = JoinHost(dir, parsed.components[i]);
    struct stat st {};
    if (parsed.hostComponents == parsed.components.size()) {  // the starting folder itself
      if (stat(dir.c_str(), &st) != 0 || (parsed.trailingSeparator && !S_ISDIR(st.st_mode))) {
        SetError(dosError, kDosPathNotFound);
        return false;
      }
      found->hostPath = dir;
      *present = true;
      return true;
    }
    bool rememberable = true;
    bool dirLooked = false;  // st holds a look at `dir` taken just now
    for (size_t i = parsed.hostComponents; i < parsed.components.size(); ++i) {
      const bool last = i + 1 == parsed.components.size();
      const std::string& part = parsed.components[i];
      int listError = 0;
      const Listing* listing = ListingOf(dir, &listError, dirLooked ? &st : nullptr, !last);
      const DirEntry* entry = nullptr;
      if (listing != nullptr) {
        auto it = listing->firstByFold.find(AsciiUpper(part));
        if (it != listing->firstByFold.end()) entry = &listing->entries[it->second];
      }
      std::string candidate = JoinHost(dir, entry != nullptr ? entry->name : part);
      // The folder the last component is looked for in is looked at afresh.
      const bool nextDecides = i + 2 == parsed.components.size();
      bool exists = false;
      dirLooked = false;
      if (entry != nullptr && !last && entry->folder && !nextDecides) {
        exists = true;
        st.st_mode = S_IFDIR;
      } else if (entry != nullptr || listError != 0) {
        // A link whose target is missing is still a name in its folder: it can
        // be looked for, deleted or renamed, and an open refuses or fails on it.
        exists = stat(candidate.c_str(), &st) == 0 || (last && entry != nullptr && DanglingLink(candidate, &st));
        dirLooked = exists;
        if (!exists && errno != ENOENT) {
          SetError(dosError, OpenErrorCode(errno, candidate));
          return false;
        }
        if (!exists && listError != 0) {  // unreadable listing: whether it exists is unknown
          SetError(dosError, listError);
          return false;
        }
      }
      if (!exists) {
        if (last && !parsed.trailingSeparator) {
          if (!forCreate) {
            SetError(dosError, kDosFileNotFound);
            return false;
          }
          found->hostPath = candidate;  // a new file keeps the spelling it was given
          return true;
        }
        SetError(dosError, kDosPathNotFound);
        return false;
      }
      if ((!last || parsed.trailingSeparator) && !S_ISDIR(st.st_mode)) {
        SetError(dosError, kDosPathNotFound);
        return false;
      }
      if (entry != nullptr) {
        found->steps.push_back({dir, AsciiUpper(part), entry->name});
      } else {
        rememberable = false;
      }
      dir = candidate;
    }
    found->hostPath = dir;
    *present = rememberable;
    if (!rememberable) found->steps.clear();
    return true;
  }

  // The first entry (in name order) of the pattern's directory that matches its
  // last component. The search reads the folder's listing as it is now.
  std::optional<std::string> FirstMatch(std::string_view pattern) {
    const std::string_view wanted = LastComponent(pattern);
    const std::string_view folder = pattern.substr(0, pattern.size() - wanted.size());
    if (HasWildcards(folder)) return std::nullopt;
    std::string dir;
    if (folder.empty()) {
      dir = currentDir_;
    } else {
      std::string name(folder);
      if (name.back() != '\\' && name.back() != '/' && name.back() != ':') name += '\\';
      bool remembered = false;
      if (!Locate(name, false, &dir, nullptr, &remembered)) return std::nullopt;
    }
    int listError = 0;
    const Listing* listing = ListingOf(dir, &listError, nullptr, false);
    if (listing == nullptr) return std::nullopt;
    const DirEntry* first = nullptr;
    for (const DirEntry& entry : listing->entries) {
      if (DosWildMatch(entry.name, wanted) && (first == nullptr || entry.name < first->name)) first = &entry;
    }
    if (first == nullptr) return std::nullopt;
    return JoinHost(dir, first->name);
  }

  // The cached listing of a directory, read again when the directory's inode or
  // modification time has moved, or when it was read too soon after that time.
  // `known` is a look at the directory just taken (no second one is needed);
  // with `trusted` a listing checked less than a second ago is taken as it is.
  // Null with the DOS code in *listError when it cannot be read.
  const Listing* ListingOf(const std::string& dir, int* listError, const struct stat* known, bool trusted) {
    auto it = listings_.find(dir);
    const int64_t nowMs = SteadyMilliseconds();
    if (trusted && it != listings_.end() && nowMs < TrustedUntil(it->second)) return &it->second;
    struct stat st {};
    if (known != nullptr) {
      st = *known;
    } else if (stat(dir.c_str(), &st) != 0) {
      st.st_mode = 0;
    }
    if (!S_ISDIR(st.st_mode)) {
      *listError = kDosPathNotFound;
      if (it != listings_.end()) {
        listings_.erase(it);
        ++epoch_;
      }
      return nullptr;
    }
    const int64_t mtime = Nanoseconds(st.st_mtim);
    // Another machine's change may leave the time as this one sees it unmoved:
    // a shared folder's listing is trusted only briefly.
    const bool shared = SharedDevice(st.st_dev, dir);
    if (it != listings_.end()) {
      Listing& cached = it->second;
      const bool same = cached.dev == st.st_dev && cached.ino == st.st_ino && cached.mtimeNs == mtime;
      const bool fresh = !shared || nowMs - cached.readAtSteadyMs < kSharedListingMs;
      if (same && fresh && cached.readAtNs - cached.mtimeNs > kRacyNanoseconds) {
        cached.checkedAtMs = nowMs;
        return &cached;
      }
    }
    Listing fresh;
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    fresh.mtimeNs = mtime;
    fresh.readAtNs = RealNanoseconds();
    fresh.checkedAtMs = nowMs;
    fresh.shared = shared;
    fresh.readAtSteadyMs = nowMs;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
      *listError = OpenErrorCode(errno, dir);
      if (it != listings_.end()) {
        listings_.erase(it);
        ++epoch_;
      }
      return nullptr;
    }
    while (dirent* e = readdir(d)) {
      std::string_view n(e->d_name);
      if (n == "." || n == "..") continue;
      fresh.entries.push_back(DirEntry{std::string(n), e->d_type == DT_DIR});
    }
    closedir(d);
    // Of the spellings of one name, the first in byte order; no sort is needed for it.
    for (size_t i = 0; i < fresh.entries.size(); ++i) {
      auto [at, added] = fresh.firstByFold.try_emplace(AsciiUpper(fresh.entries[i].name), i);
      if (!added && fresh.entries[i].name < fresh.entries[at->second].name) at->second = i;
    }
    if (it == listings_.end() && listings_.size() >= kMaxCachedDirs) listings_.clear();
    ++epoch_;  // what remembered names were found through may have changed
    Listing& slot = listings_[dir];
    slot = std::move(fresh);
    return &slot;
  }

  int64_t SteadyMilliseconds() const { return steadyMs_ ? steadyMs_() : HostSteadyMilliseconds(); }

  // Until when a listing is taken as it is for the folders above a name.
  static int64_t TrustedUntil(const Listing& listing) {
    return listing.shared ? listing.readAtSteadyMs + kSharedListingMs : listing.checkedAtMs + kTrustedListingMs;
  }

  std::function<std::string(std::string_view)> getEnv_;
  std::function<int64_t()> steadyMs_;
  std::string currentDir_;
  std::map<int, OpenHandle> handles_;
  std::unordered_map<std::string, Listing> listings_;
  std::unordered_map<std::string, RememberedName, NameHash, std::equal_to<>> remembered_;
  // The shared file system kind of each device seen (empty: local).
  std::unordered_map<dev_t, std::string> devices_;
  uint64_t epoch_ = 0;  // moves on whenever a listing is read again or dropped
};

}  // namespace

std::unique_ptr<FileSystem> MakeLinuxFileSystem(std::function<std::string(std::string_view)> getEnv,
                                                std::string startDir, std::function<int64_t()> steadyMs) {
  return std::make_unique<LinuxFileSystem>(std::move(getEnv), std::move(startDir), std::move(steadyMs));
}

}  // namespace zyp::platform

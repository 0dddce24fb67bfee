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
// A folder on a file system other machines share (NFS, SMB, FUSE and the
// like, or any folder with ZYP_SHARED=1) changes without its time moving where
// this machine can see it: its listing is read again once it is older than a
// short bound, whatever its time says, and no lease is asked about its files.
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

int64_t HostSteadyMilliseconds() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds(now) / 1'000'000;
}

uint64_t Identity(const struct stat& st) {
  return static_cast<uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(st.st_ino);
}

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
};

struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtimeNs = 0;
  int64_t readAtNs = 0;
  int64_t readAtSteadyMs = -1;  // steady time of the read, kept for a shared folder only
  std::vector<DirEntry> entries;  // sorted by name, without "." and ".."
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
  LinuxFileSystem(std::function<std::string(std::string_view)> getEnv, std::string startDir, Clock* clock)
      : getEnv_(std::move(getEnv)), clock_(clock) {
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
    ParsedName parsed;
    int error = 0;
    if (!Parse(name, &parsed, &error)) {
      SetError(dosError, error);
      return false;
    }
    for (size_t i = parsed.hostComponents; i < parsed.components.size(); ++i) {  // a file is named without wildcards
      if (HasWildcards(parsed.components[i])) {
        SetError(dosError, i + 1 == parsed.components.size() ? kDosFileNotFound : kDosPathNotFound);
        return false;
      }
    }
    return ResolveParsed(parsed, forCreate, hostPath, dosError);
  }

  bool Exists(std::string_view pattern) override {
    ParsedName parsed;
    int error = 0;
    if (pattern.empty() || !Parse(pattern, &parsed, &error)) return false;
    if (parsed.components.empty() || !HasWildcards(parsed.components.back())) {
      std::string host;
      return ResolveParsed(parsed, false, &host, nullptr);
    }
    return FirstMatch(parsed).has_value();
  }

  int Open(std::string_view name, FileOpen how, int* dosError) override {
    const bool creates = Creates(how);
    std::string host;
    if (!Resolve(name, creates, &host, dosError)) return -1;
    int fd = open(host.c_str(), AccessFlags(how) | (creates ? O_CREAT : 0), 0666);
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
    if (!Resolve(name, creates, &host, dosError)) return -1;
    // O_NONBLOCK: a planted FIFO must not hold the door in open().
    const int flags = AccessFlags(how) | O_NOFOLLOW | O_NONBLOCK;
    int fd = -1;
    int err = 0;
    // An existing file is opened as it is; a missing one is created with
    // O_EXCL, which never follows a link. When another node creates the name
    // in between, the open of an existing file is tried again.
    for (int attempt = 0; attempt < kSharedOpenTries && fd < 0; ++attempt) {
      fd = open(host.c_str(), flags, 0666);
      err = errno;
      if (fd >= 0 || err != ENOENT || !creates) break;
      fd = open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
      err = errno;
      if (fd >= 0 || err != EEXIST) break;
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

  bool StillNamed(int handle, std::string_view name) override {
    auto it = handles_.find(handle);
    std::string host;
    struct stat st {};
    if (it == handles_.end() || !Resolve(name, false, &host, nullptr) || stat(host.c_str(), &st) != 0) return false;
    return Identity(st) == it->second.identity;
  }

  bool Delete(std::string_view name, int* dosError) override {
    std::string host;
    if (!Resolve(name, false, &host, dosError)) return false;
    if (unlink(host.c_str()) != 0) {
      SetError(dosError, OpenErrorCode(errno, host));
      return false;
    }
    return true;
  }

  bool Rename(std::string_view from, std::string_view to, int* dosError) override {
    std::string source, target;
    if (!Resolve(from, false, &source, dosError)) return false;
    if (!Resolve(to, true, &target, dosError)) return false;
    struct stat st {};
    if (source != target && lstat(target.c_str(), &st) == 0) {  // DOS never renames over a file
      SetError(dosError, kDosAccessDenied);
      return false;
    }
    if (rename(source.c_str(), target.c_str()) != 0) {
      SetError(dosError, OpenErrorCode(errno, target));
      return false;
    }
    return true;
  }

  bool FindSize(std::string_view pattern, int64_t* size) override {
    ParsedName parsed;
    int error = 0;
    if (pattern.empty() || !Parse(pattern, &parsed, &error)) return false;
    std::string host;
    if (parsed.components.empty() || !HasWildcards(parsed.components.back())) {
      if (!ResolveParsed(parsed, false, &host, nullptr)) return false;
    } else {
      std::optional<std::string> match = FirstMatch(parsed);
      if (!match) return false;
      host = *match;
    }
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return false;
    *size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    return true;
  }

  bool Look(std::string_view name, FileLook* look) override {
    std::string host;
    if (!Resolve(name, false, &host, nullptr)) return false;
    int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return false;
    }
    look->size = static_cast<int64_t>(st.st_size);
    look->changeStamp = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A lease sees the writers of this machine only.
    look->writers = SharedDevice(st.st_dev, host) ? Writers::kUnknown : WritersOf(fd);
    close(fd);
    return true;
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

  int64_t SteadyMilliseconds() const {
    return clock_ != nullptr ? clock_->SteadyMilliseconds() : HostSteadyMilliseconds();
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

  // Finds the host path of a parsed name, component by component through the
  // directory listings: each DOS component is the first entry in name order
  // that equals it without regard to case. Only where a folder cannot be listed
  // (searchable but not readable) is the spelling as given all there is.
  bool ResolveParsed(const ParsedName& parsed, bool forCreate, std::string* hostPath, int* dosError) {
    std::string dir = parsed.base;
    for (size_t i = 0; i < parsed.hostComponents; ++i) dir = JoinHost(dir, parsed.components[i]);
    struct stat st {};
    if (parsed.hostComponents == parsed.components.size()) {  // the starting folder itself
      if (stat(dir.c_str(), &st) != 0 || (parsed.trailingSeparator && !S_ISDIR(st.st_mode))) {
        SetError(dosError, kDosPathNotFound);
        return false;
      }
      *hostPath = dir;
      return true;
    }
    for (size_t i = parsed.hostComponents; i < parsed.components.size(); ++i) {
      const bool last = i + 1 == parsed.components.size();
      const std::string& part = parsed.components[i];
      int listError = 0;
      std::optional<std::string> entry = CanonicalEntry(dir, part, &listError);
      std::string candidate = JoinHost(dir, entry ? *entry : part);
      bool found = false;
      if (entry || listError != 0) {
        // A link whose target is missing is still a name in its folder: it can
        // be looked for, deleted or renamed, and an open refuses or fails on it.
        found = stat(candidate.c_str(), &st) == 0 || (last && entry && DanglingLink(candidate, &st));
        if (!found && errno != ENOENT) {
          SetError(dosError, OpenErrorCode(errno, candidate));
          return false;
        }
        if (!found && listError != 0) {  // unreadable listing: whether it exists is unknown
          SetError(dosError, listError);
          return false;
        }
      }
      if (!found) {
        if (last && !parsed.trailingSeparator) {
          if (!forCreate) {
            SetError(dosError, kDosFileNotFound);
            return false;
          }
          *hostPath = candidate;  // a new file keeps the spelling it was given
          return true;
        }
        SetError(dosError, kDosPathNotFound);
        return false;
      }
      if ((!last || parsed.trailingSeparator) && !S_ISDIR(st.st_mode)) {
        SetError(dosError, kDosPathNotFound);
        return false;
      }
      dir = candidate;
    }
    *hostPath = dir;
    return true;
  }

  // The first entry (in name order) of the pattern's directory that matches its
  // last component.
  std::optional<std::string> FirstMatch(const ParsedName& parsed) {
    ParsedName dirName = parsed;
    dirName.components.pop_back();
    dirName.trailingSeparator = true;
    std::string dir;
    std::vector<std::string> named(dirName.components.begin() + static_cast<std::ptrdiff_t>(
                                       std::min(dirName.hostComponents, dirName.components.size())),
                                   dirName.components.end());
    if (HasWildcardsIn(named) || !ResolveParsed(dirName, false, &dir, nullptr)) return std::nullopt;
    int listError = 0;
    const Listing* listing = ListingOf(dir, &listError);
    if (listing == nullptr) return std::nullopt;
    for (const DirEntry& entry : listing->entries) {
      if (DosWildMatch(entry.name, parsed.components.back())) return JoinHost(dir, entry.name);
    }
    return std::nullopt;
  }

  static bool HasWildcardsIn(const std::vector<std::string>& parts) {
    return std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return HasWildcards(p); });
  }

  // The name of the entry of a directory that `name` stands for: of those equal
  // to it without regard to ASCII case, the first in byte order (an all
  // upper-case spelling before a lower-case one). Empty when there is none or
  // (with *listError set) the listing cannot be read.
  std::optional<std::string> CanonicalEntry(const std::string& dir, std::string_view name, int* listError) {
    const Listing* listing = ListingOf(dir, listError);
    if (listing == nullptr) return std::nullopt;
    auto it = listing->firstByFold.find(AsciiUpper(name));
    if (it == listing->firstByFold.end()) return std::nullopt;
    return listing->entries[it->second].name;
  }

  // The cached listing of a directory, read again when the directory's inode or
  // modification time has moved, or when it was read too soon after that time.
  // Null with the DOS code in *listError when it cannot be read.
  const Listing* ListingOf(const std::string& dir, int* listError) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *listError = kDosPathNotFound;
      listings_.erase(dir);
      return nullptr;
    }
    const int64_t mtime = Nanoseconds(st.st_mtim);
    // Another machine's change may leave the time as this one sees it unmoved:
    // a shared folder's listing is trusted only briefly (the clock is read for those alone).
    const bool shared = SharedDevice(st.st_dev, dir);
    const int64_t nowMs = shared ? SteadyMilliseconds() : 0;
    auto it = listings_.find(dir);
    if (it != listings_.end()) {
      const Listing& cached = it->second;
      const bool same = cached.dev == st.st_dev && cached.ino == st.st_ino && cached.mtimeNs == mtime;
      const bool fresh = !shared || (cached.readAtSteadyMs >= 0 && nowMs - cached.readAtSteadyMs < kSharedListingMs);
      if (same && fresh && cached.readAtNs - cached.mtimeNs > kRacyNanoseconds) return &cached;
    }
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    Listing fresh;
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    fresh.mtimeNs = mtime;
    fresh.readAtNs = Nanoseconds(now);
    fresh.readAtSteadyMs = shared ? nowMs : -1;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
      *listError = OpenErrorCode(errno, dir);
      listings_.erase(dir);
      return nullptr;
    }
    while (dirent* e = readdir(d)) {
      std::string_view n(e->d_name);
      if (n == "." || n == "..") continue;
      fresh.entries.push_back(DirEntry{std::string(n)});
    }
    closedir(d);
    std::sort(fresh.entries.begin(), fresh.entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (size_t i = 0; i < fresh.entries.size(); ++i) fresh.firstByFold.emplace(AsciiUpper(fresh.entries[i].name), i);
    if (it == listings_.end() && listings_.size() >= kMaxCachedDirs) listings_.clear();
    Listing& slot = listings_[dir];
    slot = std::move(fresh);
    return &slot;
  }

  std::function<std::string(std::string_view)> getEnv_;
  Clock* clock_;
  std::string currentDir_;
  std::map<int, OpenHandle> handles_;
  std::unordered_map<std::string, Listing> listings_;
  // The shared file system kind of each device seen (empty: local).
  std::unordered_map<dev_t, std::string> devices_;
};

}  // namespace

std::unique_ptr<FileSystem> MakeLinuxFileSystem(std::function<std::string(std::string_view)> getEnv,
                                                std::string startDir, Clock* clock) {
  return std::make_unique<LinuxFileSystem>(std::move(getEnv), std::move(startDir), clock);
}

}  // namespace zyp::platform

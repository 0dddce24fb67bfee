// Files under DOS names. A name may hold a drive letter (mapped to a folder by
// ZYP_DRIVE_C ...) and backslashes; every component is matched without regard to
// letter case (of several spellings in one folder, the first in byte order is
// the one every access takes), and a new file keeps the spelling it was given.
// Errors come back as DOS error codes (DosError).
// Every open is shared; a lock is taken only where a caller asks for one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_errors.h"

namespace zyp::platform {

enum class FileOpen : uint8_t {
  kReadWrite,       // an existing file, read and write
  kCreate,          // create, or empty an existing file; read and write
  kReadWriteOrNew,  // an existing file, or a new empty one when it is missing
  kReadOnly,        // an existing file, read only
  kAppend,          // an existing file, every write going to its end at once
  kAppendOrNew,     // as kAppend, creating the file when it is missing
};

// Whether any process holds a file open for writing.
enum class Writers : uint8_t {
  kNone,     // none: whoever wrote it has closed it
  kSome,     // at least one
  kUnknown,  // cannot be told here (another owner, no leases, a folder other machines share)
};

// What can be seen of a file without reading it.
struct FileLook {
  int64_t size = 0;
  int64_t changeStamp = 0;  // differs after any write (the modification time in nanoseconds)
  Writers writers = Writers::kUnknown;
};

// How one attempt at a lock went.
enum class LockTry : uint8_t {
  kLocked,       // the range is this handle's until it unlocks or closes
  kBusy,         // another holder has some of it
  kUnsupported,  // the file system keeps no locks (a mount without a lock service)
};

// A lock for reading leaves the range to other readers' locks; one for
// writing (on a file open for writing) to nobody else's.
enum class LockMode : uint8_t { kReading, kWriting };

// What a name stands for, seen without opening it and without following a link.
enum class FileKind : uint8_t {
  kNone,   // nothing of that name
  kPlain,  // a plain file
  kOther,  // a link, a folder, a device or a FIFO
};

// A plain file's identity and last change: equal stamps of a settled file mean
// unchanged contents.
struct FileStamp {
  FileKind kind = FileKind::kNone;
  int64_t size = 0;
  uint64_t identity = 0;   // device and inode: another file put in its place differs
  int64_t changedNs = 0;   // the last change of contents or of the name's entry
  // No change for over a second when looked at: a later write in the same
  // timestamp tick cannot be hidden behind an equal stamp.
  bool settled = false;
  bool SameAs(const FileStamp& other) const {
    return kind == other.kind && size == other.size && identity == other.identity && changedNs == other.changedNs;
  }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Host path of a DOS name. With forCreate the last component need not exist
  // (it then keeps its spelling). False with a DOS error code when it cannot be found.
  virtual bool Resolve(std::string_view name, bool forCreate, std::string* hostPath, int* dosError) = 0;
  // True when a file or directory matches the name, which may hold the DOS
  // wildcards "*" and "?" in its last component (name and extension apart).
  virtual bool Exists(std::string_view pattern) = 0;

  // Opens a file; returns a handle (>= 0), or -1 with the DOS error code.
  virtual int Open(std::string_view name, FileOpen how, int* dosError) = 0;
  // Opens a file in a folder other nodes share (node files, message files,
  // semaphores) as Open does, except that the last name is never followed
  // through a symbolic link (*refusedLink is set, the error is 5), only a
  // regular file is opened, the open never waits, and a missing file is created
  // exclusively, so a link planted in the meantime is refused as well.
  virtual int OpenShared(std::string_view name, FileOpen how, int* dosError, bool* refusedLink) = 0;
  // Reads up to `size` bytes; *got receives the count (0 at the end).
  virtual bool Read(int handle, void* buffer, size_t size, size_t* got, int* dosError) = 0;
  // Reads up to `size` bytes from a position, leaving the file's own position alone.
  virtual bool ReadAt(int handle, int64_t position, void* buffer, size_t size, size_t* got, int* dosError) = 0;
  virtual bool Write(int handle, const void* buffer, size_t size, int* dosError) = 0;
  virtual bool Seek(int handle, int64_t position, int* dosError) = 0;
  virtual bool SeekEnd(int handle, int* dosError) = 0;
  virtual int64_t Size(int handle) = 0;
  // Cuts the file off at the current position.
  virtual bool Truncate(int handle, int* dosError) = 0;
  virtual void Close(int handle) = 0;
  // Tries once, without waiting, to lock a byte range of an open file: an
  // fcntl record lock held by the open file, the kind network file systems
  // carry between machines. Programs that do not lock never notice it. A
  // length of 0 reaches past any end of the file.
  virtual LockTry TryLock(int handle, int64_t start, int64_t length, LockMode mode) = 0;
  virtual void Unlock(int handle, int64_t start, int64_t length) = 0;
  // True while the name still leads to the file the handle has open (it was
  // not deleted, renamed away or replaced by another file).
  virtual bool StillNamed(int handle, std::string_view name) = 0;

  virtual bool Delete(std::string_view name, int* dosError) = 0;
  virtual bool Rename(std::string_view from, std::string_view to, int* dosError) = 0;
  // Size of the first file matching a name (wildcards allowed); false when none.
  virtual bool FindSize(std::string_view pattern, int64_t* size) = 0;
  // Looks at a plain file (not a link, not a directory); false when there is none.
  virtual bool Look(std::string_view name, FileLook* look) = 0;
  // The stamp of what a name stands for, without opening it (one look at the
  // host, none at its folders while their listings are fresh).
  virtual FileStamp StampOf(std::string_view name) = 0;

  // Whether the folder a name lies in is shared with other machines: on a
  // network or FUSE file system (*kind says which: "nfs", "cifs", "fuse" ...),
  // or taken as shared by the setting ZYP_SHARED=1 (ZYP_SHARED=0: never).
  // Listings and times of such a folder are trusted only briefly, and Look
  // never reports its writers, which other machines keep out of sight.
  virtual bool SharedFolder(std::string_view name, std::string* kind) = 0;

  // The directory relative names are taken from.
  virtual std::string CurrentDir() = 0;
  virtual bool ChangeDir(std::string_view name, int* dosError) = 0;
};

}  // namespace zyp::platform

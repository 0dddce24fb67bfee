// A file system for tests that passes every call to another one; test doubles
// derive from it and override only the calls they watch or change.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace zyp::test {

// Hands each file call to an inner file system and returns its result untouched, with error codes
// and sizes going straight through the caller's pointers. OnCall runs just before the inner call,
// which gives a derived double one place to act on all file traffic. It receives no arguments, so
// a double that needs the name or handle overrides the method itself, and OnCall then runs only if
// that override calls it or the base method. Handles are the inner system's own numbers.
class ForwardingFiles : public platform::FileSystem {
 public:
  // Keeps a reference and takes no ownership, so the inner file system must outlive this object.
  explicit ForwardingFiles(platform::FileSystem& inner) : inner_(inner) {}

  bool Resolve(std::string_view name, bool forCreate, std::string* hostPath, int* dosError) override {
    OnCall();
    return inner_.Resolve(name, forCreate, hostPath, dosError);
  }
  bool Exists(std::string_view pattern) override {
    OnCall();
    return inner_.Exists(pattern);
  }
  int Open(std::string_view name, platform::FileOpen how, int* dosError) override {
    OnCall();
    return inner_.Open(name, how, dosError);
  }
  int OpenShared(std::string_view name, platform::FileOpen how, int* dosError, bool* refusedLink) override {
    OnCall();
    return inner_.OpenShared(name, how, dosError, refusedLink);
  }
  bool Read(int handle, void* buffer, size_t size, size_t* got, int* dosError) override {
    OnCall();
    return inner_.Read(handle, buffer, size, got, dosError);
  }
  bool ReadAt(int handle, int64_t position, void* buffer, size_t size, size_t* got, int* dosError) override {
    OnCall();
    return inner_.ReadAt(handle, position, buffer, size, got, dosError);
  }
  bool Write(int handle, const void* buffer, size_t size, int* dosError) override {
    OnCall();
    return inner_.Write(handle, buffer, size, dosError);
  }
  bool Seek(int handle, int64_t position, int* dosError) override {
    OnCall();
    return inner_.Seek(handle, position, dosError);
  }
  bool SeekEnd(int handle, int* dosError) override {
    OnCall();
    return inner_.SeekEnd(handle, dosError);
  }
  int64_t Size(int handle) override {
    OnCall();
    return inner_.Size(handle);
  }
  bool Truncate(int handle, int* dosError) override {
    OnCall();
    return inner_.Truncate(handle, dosError);
  }
  void Close(int handle) override {
    OnCall();
    inner_.Close(handle);
  }
  platform::LockTry TryLock(int handle, int64_t start, int64_t length, platform::LockMode mode) override {
    OnCall();
    return inner_.TryLock(handle, start, length, mode);
  }
  void Unlock(int handle, int64_t start, int64_t length) override {
    OnCall();
    inner_.Unlock(handle, start, length);
  }
  bool StillNamed(int handle, std::string_view name) override {
    OnCall();
    return inner_.StillNamed(handle, name);
  }
  bool Delete(std::string_view name, int* dosError) override {
    OnCall();
    return inner_.Delete(name, dosError);
  }
  bool Rename(std::string_view from, std::string_view to, int* dosError) override {
    OnCall();
    return inner_.Rename(from, to, dosError);
  }
  bool FindSize(std::string_view pattern, int64_t* size) override {
    OnCall();
    return inner_.FindSize(pattern, size);
  }
  bool Look(std::string_view name, platform::FileLook* look) override {
    OnCall();
    return inner_.Look(name, look);
  }
  bool SharedFolder(std::string_view name, std::string* kind) override {
    OnCall();
    return inner_.SharedFolder(name, kind);
  }
  platform::FileStamp StampOf(std::string_view name) override {
    OnCall();
    return inner_.StampOf(name);
  }
  // The two directory calls go straight through without OnCall, so a double that counts or delays
  // calls does not notice them.
  std::string CurrentDir() override { return inner_.CurrentDir(); }
  bool ChangeDir(std::string_view name, int* dosError) override { return inner_.ChangeDir(name, dosError); }

  // The last component of a name, in upper case (how the doubles key files).
  static std::string UpperBaseName(std::string_view name) {
    // The colon counts as a separator too, so C:node5.ra gives NODE5.RA just as C:\bbs\node5.ra
    // does. A name that ends in a separator gives an empty string.
    size_t cut = name.find_last_of("\\/:");
    std::string out(cut == std::string_view::npos ? name : name.substr(cut + 1));
    // The cast to unsigned char matters for bytes above 127, which may be negative as char and are
    // then outside what toupper accepts.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }

 protected:
  // Runs before every forwarded call that touches files.
  virtual void OnCall() {}

  // Protected so that an override can call the inner system directly, without setting off OnCall.
  platform::FileSystem& inner_;
};

}  // namespace zyp::test

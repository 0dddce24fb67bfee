// A stand-in for another node in the unit tests: passes every call to the
// real file system and, once the test clock reaches a set time, takes a file
// away the moment the door asks whether it exists (keeping its bytes).
#pragma once

#include <cctype>
#include <functional>
#include <string>

#include "platform/fake_platform.h"
#include "platform/files.h"

namespace zyp::test {

class SemaphoreTaker : public platform::FileSystem {
 public:
  SemaphoreTaker(platform::FileSystem& inner, platform::FakeClock& clock) : inner_(inner), clock_(clock) {}

  // Takes the file with this last name component (any letter case) at `atMs`.
  void TakeAt(std::string_view name, int64_t atMs, std::function<void()> onTake = nullptr) {
    watched_ = Upper(name);
    takeAtMs_ = atMs;
    onTake_ = std::move(onTake);
  }
  bool Taken() const { return takenAtMs >= 0; }

  bool Exists(std::string_view pattern) override {
    if (!watched_.empty() && takenAtMs < 0 && clock_.NowMs() >= takeAtMs_ && BaseName(pattern) == watched_ &&
        inner_.Exists(pattern)) {
      takenAtMs = clock_.NowMs();
      std::string host;
      int error = 0;
      if (inner_.Resolve(pattern, false, &host, &error)) takenBytes = ReadAll(pattern);
      if (onTake_) onTake_();
      (void)inner_.Delete(pattern, &error);
    }
    return inner_.Exists(pattern);
  }

  bool Resolve(std::string_view name, bool forCreate, std::string* hostPath, int* dosError) override {
    return inner_.Resolve(name, forCreate, hostPath, dosError);
  }
  int Open(std::string_view name, platform::FileOpen how, int* dosError) override {
    return inner_.Open(name, how, dosError);
  }
  bool Read(int handle, void* buffer, size_t size, size_t* got, int* dosError) override {
    return inner_.Read(handle, buffer, size, got, dosError);
  }
  bool Write(int handle, const void* buffer, size_t size, int* dosError) override {
    ++writes;
    return inner_.Write(handle, buffer, size, dosError);
  }
  bool Seek(int handle, int64_t position, int* dosError) override { return inner_.Seek(handle, position, dosError); }
  bool SeekEnd(int handle, int* dosError) override { return inner_.SeekEnd(handle, dosError); }
  int64_t Size(int handle) override { return inner_.Size(handle); }
  bool Truncate(int handle, int* dosError) override { return inner_.Truncate(handle, dosError); }
  void Close(int handle) override { inner_.Close(handle); }
  bool Delete(std::string_view name, int* dosError) override { return inner_.Delete(name, dosError); }
  bool Rename(std::string_view from, std::string_view to, int* dosError) override {
    return inner_.Rename(from, to, dosError);
  }
  bool FindSize(std::string_view pattern, int64_t* size) override { return inner_.FindSize(pattern, size); }
  std::string CurrentDir() override { return inner_.CurrentDir(); }
  bool ChangeDir(std::string_view name, int* dosError) override { return inner_.ChangeDir(name, dosError); }

  int64_t takenAtMs = -1;
  std::string takenBytes;
  int writes = 0;  // write calls of every file

 private:
  std::string ReadAll(std::string_view name) {
    int error = 0;
    int handle = inner_.Open(name, platform::FileOpen::kReadOnly, &error);
    if (handle < 0) return {};
    std::string bytes;
    char buffer[512];
    size_t got = 0;
    while (inner_.Read(handle, buffer, sizeof buffer, &got, &error) && got > 0) bytes.append(buffer, got);
    inner_.Close(handle);
    return bytes;
  }
  static std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }
  static std::string BaseName(std::string_view name) {
    size_t cut = name.find_last_of("\\/:");
    return Upper(cut == std::string_view::npos ? name : name.substr(cut + 1));
  }

  platform::FileSystem& inner_;
  platform::FakeClock& clock_;
  std::string watched_;
  int64_t takeAtMs_ = 0;
  std::function<void()> onTake_;
};

}  // namespace zyp::test

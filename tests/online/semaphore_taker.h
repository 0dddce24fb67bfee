// A stand-in for another node in the unit tests: passes every call to the
// real file system and, once the test clock reaches a set time, takes a file
// away the moment the door asks whether it exists (keeping its bytes).
#pragma once

#include <functional>
#include <string>

#include "platform/fake_platform.h"
#include "tests/support/forwarding_files.h"

namespace zyp::test {

class SemaphoreTaker : public ForwardingFiles {
 public:
  SemaphoreTaker(platform::FileSystem& inner, platform::FakeClock& clock) : ForwardingFiles(inner), clock_(clock) {}

  // Takes the file with this last name component (any letter case) at `atMs`.
  void TakeAt(std::string_view name, int64_t atMs, std::function<void()> onTake = nullptr) {
    watched_ = UpperBaseName(name);
    takeAtMs_ = atMs;
    onTake_ = std::move(onTake);
  }
  bool Taken() const { return takenAtMs >= 0; }

  bool Exists(std::string_view pattern) override {
    if (!watched_.empty() && takenAtMs < 0 && clock_.NowMs() >= takeAtMs_ && UpperBaseName(pattern) == watched_ &&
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

  bool Write(int handle, const void* buffer, size_t size, int* dosError) override {
    ++writes;
    return ForwardingFiles::Write(handle, buffer, size, dosError);
  }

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
  platform::FakeClock& clock_;
  std::string watched_;
  int64_t takeAtMs_ = 0;
  std::function<void()> onTake_;
};

}  // namespace zyp::test

// A file system that passes every call to another one and counts them: opens
// by file name, existence tests, and all calls together.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace zyp::test {

// Passes every call to the real file system and counts opens (by upper-cased
// last name component), existence tests and all calls together.
class CountingFiles : public platform::FileSystem {
 public:
  explicit CountingFiles(platform::FileSystem& inner) : inner_(inner) {}

  bool Resolve(std::string_view name, bool forCreate, std::string* hostPath, int* dosError) override {
    ++calls;
    return inner_.Resolve(name, forCreate, hostPath, dosError);
  }
  bool Exists(std::string_view pattern) override {
    ++calls;
    ++exists;
    return inner_.Exists(pattern);
  }
  int Open(std::string_view name, platform::FileOpen how, int* dosError) override {
    ++calls;
    ++opens[BaseName(name)];
    return inner_.Open(name, how, dosError);
  }
  bool Read(int handle, void* buffer, size_t size, size_t* got, int* dosError) override {
    ++calls;
    return inner_.Read(handle, buffer, size, got, dosError);
  }
  bool Write(int handle, const void* buffer, size_t size, int* dosError) override {
    ++calls;
    return inner_.Write(handle, buffer, size, dosError);
  }
  bool Seek(int handle, int64_t position, int* dosError) override {
    ++calls;
    return inner_.Seek(handle, position, dosError);
  }
  bool SeekEnd(int handle, int* dosError) override {
    ++calls;
    return inner_.SeekEnd(handle, dosError);
  }
  int64_t Size(int handle) override {
    ++calls;
    return inner_.Size(handle);
  }
  bool Truncate(int handle, int* dosError) override {
    ++calls;
    return inner_.Truncate(handle, dosError);
  }
  void Close(int handle) override {
    ++calls;
    inner_.Close(handle);
  }
  bool Delete(std::string_view name, int* dosError) override {
    ++calls;
    return inner_.Delete(name, dosError);
  }
  bool Rename(std::string_view from, std::string_view to, int* dosError) override {
    ++calls;
    return inner_.Rename(from, to, dosError);
  }
  bool FindSize(std::string_view pattern, int64_t* size) override {
    ++calls;
    return inner_.FindSize(pattern, size);
  }
  std::string CurrentDir() override { return inner_.CurrentDir(); }
  bool ChangeDir(std::string_view name, int* dosError) override { return inner_.ChangeDir(name, dosError); }

  // Opens of files with this last name component (any letter case).
  int OpensOf(std::string_view name) const {
    auto it = opens.find(Upper(name));
    return it == opens.end() ? 0 : it->second;
  }
  int TotalOpens() const {
    int total = 0;
    for (const auto& [name, count] : opens) total += count;
    return total;
  }
  void Clear() {
    opens.clear();
    exists = 0;
    calls = 0;
  }

  std::map<std::string, int, std::less<>> opens;
  int exists = 0;
  int calls = 0;

 private:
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
};

}  // namespace zyp::test

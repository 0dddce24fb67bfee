// A file system that passes every call to another one and counts them: opens
// by file name, existence tests, and all calls together.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tests/support/forwarding_files.h"

namespace zyp::test {

// Passes every call to the real file system and counts opens (by upper-cased
// last name component), existence tests and all calls together.
class CountingFiles : public ForwardingFiles {
 public:
  explicit CountingFiles(platform::FileSystem& inner) : ForwardingFiles(inner) {}

  bool Exists(std::string_view pattern) override {
    ++exists;
    return ForwardingFiles::Exists(pattern);
  }
  int Open(std::string_view name, platform::FileOpen how, int* dosError) override {
    ++opens[UpperBaseName(name)];
    return ForwardingFiles::Open(name, how, dosError);
  }
  int OpenShared(std::string_view name, platform::FileOpen how, int* dosError, bool* refusedLink) override {
    ++opens[UpperBaseName(name)];
    return ForwardingFiles::OpenShared(name, how, dosError, refusedLink);
  }

  // Opens of files with this last name component (any letter case).
  int OpensOf(std::string_view name) const {
    auto it = opens.find(UpperBaseName(name));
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
  void OnCall() override { ++calls; }
};

}  // namespace zyp::test

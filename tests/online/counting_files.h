// A file system that passes every call to another one and counts them: opens
// by file name, existence tests, and all calls together.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tests/support/forwarding_files.h"

namespace zyp::test {

// Passes every call to the real file system and counts opens, reads at a
// position and stamps (by upper-cased last name component), existence tests
// and all calls together. With `settled` every stamp is given as one of a file
// last changed long ago, as the files of a BBS that has run for a while are.
class CountingFiles : public ForwardingFiles {
 public:
  explicit CountingFiles(platform::FileSystem& inner) : ForwardingFiles(inner) {}

  bool Exists(std::string_view pattern) override {
    ++exists;
    return ForwardingFiles::Exists(pattern);
  }
  int Open(std::string_view name, platform::FileOpen how, int* dosError) override {
    ++opens[UpperBaseName(name)];
    const int handle = ForwardingFiles::Open(name, how, dosError);
    if (handle >= 0) handleNames_[handle] = UpperBaseName(name);
    return handle;
  }
  bool ReadAt(int handle, int64_t position, void* buffer, size_t size, size_t* got, int* dosError) override {
    ++readsAt[handleNames_[handle]];
    return ForwardingFiles::ReadAt(handle, position, buffer, size, got, dosError);
  }
  platform::FileStamp StampOf(std::string_view name) override {
    ++stamps[UpperBaseName(name)];
    platform::FileStamp stamp = ForwardingFiles::StampOf(name);
    if (settled) stamp.settled = true;
    return stamp;
  }
  int OpenShared(std::string_view name, platform::FileOpen how, int* dosError, bool* refusedLink) override {
    ++opens[UpperBaseName(name)];
    const int handle = ForwardingFiles::OpenShared(name, how, dosError, refusedLink);
    if (handle >= 0) handleNames_[handle] = UpperBaseName(name);
    return handle;
  }

  // Opens of files with this last name component (any letter case).
  int OpensOf(std::string_view name) const { return CountOf(opens, name); }
  // Reads at a position, and stamps taken, of files with this last name component.
  int ReadsAtOf(std::string_view name) const { return CountOf(readsAt, name); }
  int StampsOf(std::string_view name) const { return CountOf(stamps, name); }
  int TotalOpens() const {
    int total = 0;
    for (const auto& [name, count] : opens) total += count;
    return total;
  }
  void Clear() {
    opens.clear();
    readsAt.clear();
    stamps.clear();
    exists = 0;
    calls = 0;
  }

  std::map<std::string, int, std::less<>> opens;
  std::map<std::string, int, std::less<>> readsAt;
  std::map<std::string, int, std::less<>> stamps;
  int exists = 0;
  int calls = 0;
  bool settled = false;

 private:
  static int CountOf(const std::map<std::string, int, std::less<>>& counts, std::string_view name) {
    auto it = counts.find(UpperBaseName(name));
    return it == counts.end() ? 0 : it->second;
  }
  std::map<int, std::string> handleNames_;

  void OnCall() override { ++calls; }
};

}  // namespace zyp::test

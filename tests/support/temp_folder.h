// A fresh temporary folder for one test, removed with everything in it when the
// test ends, and whole-file reads for checking what was written there.
#pragma once

#include <string>
#include <string_view>

namespace zyp::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's absolute path, without a trailing "/".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Size of a file, or -1 when it does not exist.
long long FileSizeOf(const std::string& path);
// Gives every user every permission on a folder and all in it, for a door
// that runs as another user.
void OpenToEveryone(const std::string& folder);

}  // namespace zyp::test

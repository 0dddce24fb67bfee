// Temporary folders and file reads for tests.
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zyp::test {

TempFolder::TempFolder() {
  // Short names keep the fixture's paths inside the BBS's 60-character fields.
  std::string pattern = (std::filesystem::temp_directory_path() / "zyp-XXXXXX").string();
  // mkdtemp rewrites the X's inside pattern's own buffer and returns a pointer into it, so pattern
  // has to stay alive until path_ has its copy.
  char* made = mkdtemp(pattern.data());
  path_ = made != nullptr ? std::string(made) : pattern;
}

TempFolder::~TempFolder() {
  // With an error_code, remove_all reports a failure there rather than throwing out of a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void OpenToEveryone(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::all, std::filesystem::perm_options::add, ec);
  }
  // The recursive walk visits only what is inside the folder, so the folder itself needs this call
  // of its own.
  std::filesystem::permissions(folder, std::filesystem::perms::all, std::filesystem::perm_options::add, ec);
}

long long FileSizeOf(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // An existing empty file gives 0, which keeps it apart from -1.
  return ec ? -1 : static_cast<long long>(size);
}

}  // namespace zyp::test

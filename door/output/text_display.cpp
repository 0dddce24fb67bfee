// Display files by terminal type, sent in blocks of 80 bytes.
#include "door/output/text_display.h"

#include <array>
#include <string>

#include "door/output/local_ansi.h"
#include "door/output/output.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"

namespace zyp {
namespace {

constexpr size_t kBlockBytes = 80;

// The name with its extension (the four characters from the first "." of the
// file-name part) taken off, and a "." added.
std::string BaseName(std::string_view name) {
  std::string base(name);
  size_t fileStart = base.find_last_of("\\/:");
  fileStart = fileStart == std::string::npos ? 0 : fileStart + 1;
  size_t dot = base.find('.', fileStart);
  if (dot != std::string::npos) base.erase(dot, 4);
  return base + ".";
}

// The extension for the caller's terminal; later checks win over earlier ones.
std::string ChooseExtension(const std::string& base) {
  const DoorSession& s = Session();
  std::string extension = "ASC";
  if (s.plainMode) return extension;
  if (s.ansiMode && FileExists(base + "ANS")) extension = "ANS";
  if (s.avatarMode && FileExists(base + "AVT")) extension = "AVT";
  if (FileExists(base + "PCB")) extension = "PCB";
  if (s.ripMode && FileExists(base + "RIP")) extension = "RIP";
  return extension;
}

// Reads an open file in blocks and hands each block on.
template <typename Sink>
void ForEachBlock(DosFile& file, Sink sink) {
  std::array<char, kBlockBytes> block;
  for (;;) {
    int64_t got = file.BlockRead(block.data(), static_cast<int64_t>(block.size()));
    if (got <= 0) return;
    sink(std::string_view(block.data(), static_cast<size_t>(got)));
  }
}

}  // namespace

void ShowTextFile(std::string_view name) {
  if (name.empty()) return;
  DoorSession& s = Session();
  std::string base = BaseName(name);
  DosFile file;
  // Display files are only read, so a read-only file shows as well.
  if (!OpenFile(file, base + ChooseExtension(base), 1, kOpenReadOnly)) return;
  bool wasLocalOff = s.localOutputOff;
  if (s.ripMode) {
    DosFile companion;
    if (OpenFile(companion, base + "ANS", 1, kOpenReadOnly)) {
      ForEachBlock(companion, [&](std::string_view block) {
        if (!wasLocalOff) LocalAnsiWrite(block);
      });
      companion.Close();
    }
    s.localOutputOff = true;
    OutText("\r");
  }
  ForEachBlock(file, [](std::string_view block) { OutText(block); });
  file.Close();
  s.localOutputOff = wasLocalOff;
}

}  // namespace zyp

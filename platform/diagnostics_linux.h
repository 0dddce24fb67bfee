// The diagnostics stream on Linux: lines in UTF-8 to standard error, or to the
// file ZYP_LOG names, and nowhere while standard error is the caller's line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/diagnostics.h"

namespace zyp::platform {

class LinuxDiagnostics : public Diagnostics {
 public:
  // Writes to fd (closed at the end when owned); `silenced` is asked at every
  // line, as the caller's line may be opened later.
  LinuxDiagnostics(int fd, bool ownsFd, std::function<bool()> silenced)
      : fd_(fd), ownsFd_(ownsFd), silenced_(std::move(silenced)) {}
  ~LinuxDiagnostics() override;
  LinuxDiagnostics(const LinuxDiagnostics&) = delete;
  LinuxDiagnostics& operator=(const LinuxDiagnostics&) = delete;

  // One line, code page 437 converted; control characters become their glyphs
  // so that no text from a caller can send commands to the sysop's terminal.
  void Line(std::string_view text) override;

 private:
  int fd_;
  bool ownsFd_;
  std::function<bool()> silenced_;
};

// The stream to use: the file named by ZYP_LOG (appended to) when it can be
// opened, else standard error unless `stderrIsCallersLine` says so at the time.
std::unique_ptr<Diagnostics> MakeLinuxDiagnostics(const std::function<std::string(std::string_view)>& getEnv,
                                                  std::function<bool()> stderrIsCallersLine);

}  // namespace zyp::platform

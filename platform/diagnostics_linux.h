// The diagnostics stream on Linux: lines in UTF-8 to the file ZYP_LOG names, else
// to standard error, else (standard error closed, or the caller's line) to the
// door's own log file: never to the caller and never nowhere.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/diagnostics.h"

namespace zyp::platform {

class LinuxDiagnostics : public Diagnostics {
 public:
  // `logPath`: ZYP_LOG, taking every line (empty: none). `fallbackPath`: where
  // lines go while standard error cannot take them (when it cannot be written,
  // ZYP!.LOG in the current directory, the node's); `stderrIsCallersLine` is
  // asked at every line, as the caller's line may be opened later. Files are
  // opened when the first line for them comes.
  LinuxDiagnostics(std::string logPath, std::string fallbackPath, std::function<bool()> stderrIsCallersLine)
      : logPath_(std::move(logPath)),
        fallbackPath_(std::move(fallbackPath)),
        stderrIsCallersLine_(std::move(stderrIsCallersLine)) {}
  ~LinuxDiagnostics() override;
  LinuxDiagnostics(const LinuxDiagnostics&) = delete;
  LinuxDiagnostics& operator=(const LinuxDiagnostics&) = delete;

  // One line, code page 437 converted; control characters become their glyphs
  // so that no text from a caller can send commands to the sysop's terminal.
  void Line(std::string_view text) override;

 private:
  // The descriptor of a log file, opened for appending on first use; -1 when it cannot be.
  int LogFd(const std::string& path, int* fd, bool* tried);

  std::string logPath_, fallbackPath_;
  std::function<bool()> stderrIsCallersLine_;
  int logFd_ = -1, fallbackFd_ = -1, hereFd_ = -1;
  bool logTried_ = false, fallbackTried_ = false, hereTried_ = false;
};

// The door's own log file in a home folder ("" for none): ZYP!.LOG there.
std::string DefaultLogPath(std::string_view homeFolder);

// The stream to use: ZYP_LOG when it is set, else standard error, else the
// fallback file.
std::unique_ptr<Diagnostics> MakeLinuxDiagnostics(const std::function<std::string(std::string_view)>& getEnv,
                                                  std::string fallbackPath,
                                                  std::function<bool()> stderrIsCallersLine);

}  // namespace zyp::platform

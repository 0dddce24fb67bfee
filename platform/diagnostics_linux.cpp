// Diagnostic lines to a log file or standard error.
#include "platform/diagnostics_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/posix_io.h"

namespace zyp::platform {
namespace {

constexpr int kStallMs = 1000;
constexpr char kLogName[] = "ZYP!.LOG";

}  // namespace

LinuxDiagnostics::~LinuxDiagnostics() {
  for (int fd : {logFd_, fallbackFd_, hereFd_}) {
    if (fd >= 0) close(fd);
  }
}

int LinuxDiagnostics::LogFd(const std::string& path, int* fd, bool* tried) {
  if (!*tried && !path.empty()) {
    *tried = true;
    *fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  }
  return *fd;
}

void LinuxDiagnostics::Line(std::string_view text) {
  std::string line = Cp437ToUtf8(text, true);
  line.push_back('\n');
  int fd = LogFd(logPath_, &logFd_, &logTried_);
  if (fd < 0) {
    const bool stderrTaken = !DescriptorOpen(2) || (stderrIsCallersLine_ && stderrIsCallersLine_());
    fd = stderrTaken ? LogFd(fallbackPath_, &fallbackFd_, &fallbackTried_) : 2;
    if (fd < 0) fd = LogFd(kLogName, &hereFd_, &hereTried_);
  }
  if (fd >= 0) (void)WriteAll(fd, line, kStallMs);  // a log that cannot be written loses the line
}

std::string DefaultLogPath(std::string_view homeFolder) {
  if (homeFolder.empty()) return {};
  std::string path(homeFolder);
  if (path.back() != '/') path += '/';
  return path + kLogName;
}

std::unique_ptr<Diagnostics> MakeLinuxDiagnostics(const std::function<std::string(std::string_view)>& getEnv,
                                                  std::string fallbackPath,
                                                  std::function<bool()> stderrIsCallersLine) {
  return std::make_unique<LinuxDiagnostics>(getEnv("ZYP_LOG"), std::move(fallbackPath),
                                            std::move(stderrIsCallersLine));
}

}  // namespace zyp::platform

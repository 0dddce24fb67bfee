// Diagnostic lines to standard error or a log file.
#include "platform/diagnostics_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/posix_io.h"

namespace zyp::platform {
namespace {

constexpr int kStallMs = 1000;

}  // namespace

LinuxDiagnostics::~LinuxDiagnostics() {
  if (ownsFd_ && fd_ >= 0) close(fd_);
}

void LinuxDiagnostics::Line(std::string_view text) {
  if (fd_ < 0 || (silenced_ && silenced_())) return;
  std::string line = Cp437ToUtf8(text, true);
  line.push_back('\n');
  (void)WriteAll(fd_, line, kStallMs);  // a log that cannot be written loses the line
}

std::unique_ptr<Diagnostics> MakeLinuxDiagnostics(const std::function<std::string(std::string_view)>& getEnv,
                                                  std::function<bool()> stderrIsCallersLine) {
  std::string log = getEnv("ZYP_LOG");
  if (!log.empty()) {
    int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) return std::make_unique<LinuxDiagnostics>(fd, true, nullptr);
  }
  return std::make_unique<LinuxDiagnostics>(2, false, std::move(stderrIsCallersLine));
}

}  // namespace zyp::platform

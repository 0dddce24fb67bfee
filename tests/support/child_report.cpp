// The test program's report and the process check.
#include "tests/support/child_report.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zyp::test {

// Picks values out of the child's line-based report by key, and looks into /proc to see whether a
// process still runs and what it holds open.
std::vector<std::string> ReportValues(const std::string& report, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + " ", 0) == 0) values.push_back(line.substr(key.size() + 1));
  }
  return values;
}

std::set<int> ReportedDescriptors(const std::string& report) {
  std::set<int> fds;
  // A value such as "3 /dev/null" gives 3, since stoi stops at the blank.
  for (const std::string& v : ReportValues(report, "fd")) fds.insert(std::stoi(v));
  return fds;
}

bool ProcessRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The state follows the command name in parentheses.
  size_t close = text.rfind(')');
  // The search runs from the end because a command name may itself contain a parenthesis; in "12
  // (a) b) S" the state is S.
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

int InotifyInstances(pid_t pid) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError).string() == "anon_inode:inotify") ++count;
  }
  return count;
}

int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  // _exit skips the exit handlers and stream buffers copied from the test process.
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace zyp::test

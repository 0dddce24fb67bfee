// The test program's report and the process check.
#include "tests/support/child_report.h"

#include <fstream>
#include <sstream>

namespace zyp::test {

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
  for (const std::string& v : ReportValues(report, "fd")) fds.insert(std::stoi(v));
  return fds;
}

bool ProcessRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The state follows the command name in parentheses.
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace zyp::test

// A small program the tests have the door run in place of a real door or tool.
// It writes a report of how it was started (argument vector, directory,
// environment, every open descriptor from /proc/self/fd, its process group,
// the modes of a terminal on standard input, whether a watched file exists,
// line 7 of DORINFO1.DEF), says "CHILD READY" on standard output, reads one
// line from standard input, answers "CHILD GOT <line>", rewrites the time
// limit in EXITINFO.BBS and exits with the code it was given. Settings:
//   ZYP_CHILD_REPORT   the report file (default CHILD.REP in its directory)
//   ZYP_CHILD_WATCH    a file whose presence is reported
//   ZYP_CHILD_MINUTES  the time limit written into EXITINFO.BBS
//   ZYP_CHILD_EXIT     the exit code
//   ZYP_CHILD_NOREAD   when set, nothing is read
//   ZYP_CHILD_PIDFILE  a file its process number is written to at once
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door/session/bbs_records.h"

extern char** environ;

namespace {

constexpr unsigned kLifeLimitSeconds = 60;  // a test that went wrong does not leave it behind
constexpr size_t kLineMax = 256;

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

// A file of the directory in any letter case; empty when there is none.
std::string FindAnyCase(const std::string& name) {
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    if (upper(entry.path().filename().string()) == upper(name)) return entry.path().string();
  }
  return {};
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Every open descriptor with what it refers to, but the one reading the list.
void ReportDescriptors(std::ostream& out) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  std::vector<int> fds;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int fd = atoi(entry->d_name);
    if (fd != dirfd(dir)) fds.push_back(fd);
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) {
    char target[PATH_MAX] = {};
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    out << "fd " << fd << " " << (n > 0 ? std::string(target, static_cast<size_t>(n)) : "?") << "\n";
  }
}

void ReportTerminal(std::ostream& out) {
  int flags = fcntl(0, F_GETFL);
  out << "stdin-nonblocking " << ((flags >= 0 && (flags & O_NONBLOCK)) ? "yes" : "no") << "\n";
  termios t{};
  if (tcgetattr(0, &t) != 0) {
    out << "stdin-terminal no\n";
    return;
  }
  out << "stdin-terminal yes\n";
  out << "stdin-canonical " << ((t.c_lflag & ICANON) ? "yes" : "no") << "\n";
  out << "stdin-echo " << ((t.c_lflag & ECHO) ? "yes" : "no") << "\n";
  out << "foreground " << (tcgetpgrp(0) == getpgrp() ? "yes" : "no") << "\n";
}

void ReportDorinfo(std::ostream& out) {
  std::string path = FindAnyCase("DORINFO1.DEF");
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (n == 7) out << "dorinfo-name " << line << "\n";
  }
}

void RewriteTimeLimit(const std::string& minutes) {
  std::string path = FindAnyCase("EXITINFO.BBS");
  if (path.empty() || minutes.empty()) return;
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  zyp::ExitInfo info;
  file.read(reinterpret_cast<char*>(info.data()), zyp::ExitInfo::kSize);
  if (file.gcount() != static_cast<std::streamsize>(zyp::ExitInfo::kSize)) return;
  info.SetTimeLimit(static_cast<uint16_t>(std::stoi(minutes)));
  file.seekp(0);
  file.write(reinterpret_cast<const char*>(info.data()), zyp::ExitInfo::kSize);
}

}  // namespace

int main(int argc, char** argv) {
  alarm(kLifeLimitSeconds);
  std::string pidFile = Env("ZYP_CHILD_PIDFILE");
  if (!pidFile.empty()) std::ofstream(pidFile, std::ios::trunc) << getpid() << "\n";
  std::string reportPath = Env("ZYP_CHILD_REPORT");
  if (reportPath.empty()) reportPath = "CHILD.REP";
  std::ostringstream report;
  report << "argc " << argc << "\n";
  for (int i = 1; i < argc; ++i) report << "arg " << argv[i] << "\n";
  char cwd[PATH_MAX] = {};
  report << "cwd " << (getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") << "\n";
  report << "group-leader " << (getpgrp() == getpid() ? "yes" : "no") << "\n";
  for (char** e = environ; *e != nullptr; ++e) report << "env " << *e << "\n";
  ReportDescriptors(report);
  ReportTerminal(report);
  std::string watch = Env("ZYP_CHILD_WATCH");
  if (!watch.empty()) report << "watched " << (access(watch.c_str(), F_OK) == 0 ? "present" : "absent") << "\n";
  ReportDorinfo(report);

  WriteAll(1, "CHILD READY\r\n");
  std::string line;
  if (Env("ZYP_CHILD_NOREAD").empty()) {
    char c = 0;
    while (line.size() < kLineMax && read(0, &c, 1) == 1 && c != '\r' && c != '\n') line += c;
    report << "read " << line << "\n";
    WriteAll(1, "CHILD GOT " + line + "\r\n");
  }
  RewriteTimeLimit(Env("ZYP_CHILD_MINUTES"));

  // The report appears whole, so a test that sees it sees all of it.
  std::string temporary = reportPath + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << report.str() << "end\n";
  }
  std::rename(temporary.c_str(), reportPath.c_str());
  std::string code = Env("ZYP_CHILD_EXIT");
  return code.empty() ? 0 : std::atoi(code.c_str());
}

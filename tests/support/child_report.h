// Reading what the test program (tests/support/child/door_child.cpp) reports
// about how it was started, whether a process still runs and what it holds,
// and running a body in a child process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zyp::test {

// The values of the report lines that start with a key and a blank.
std::vector<std::string> ReportValues(const std::string& report, const std::string& key);
// The descriptor numbers the program had open.
std::set<int> ReportedDescriptors(const std::string& report);
// True while the process exists and has not ended (a zombie has ended).
bool ProcessRunning(pid_t pid);
// Number of inotify instances (folder watches) a process holds.
int InotifyInstances(pid_t pid);
// Runs `body` in a forked child and gives its exit status (-1 when it did not exit).
int InChild(const std::function<int()>& body);

}  // namespace zyp::test

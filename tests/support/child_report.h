// Reading what the test program (tests/support/child/door_child.cpp) reports
// about how it was started, and whether a process still runs.
#pragma once

#include <sys/types.h>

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

}  // namespace zyp::test

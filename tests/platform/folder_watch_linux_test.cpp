// The inotify folder watch on a real folder: what it reports for a file made,
// closed, renamed and deleted, that its descriptor wakes a wait once, what
// happens when the folder goes, and that a watch the kernel will not give
// leaves nothing behind.
#include "platform/folder_watch_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_report.h"
#include "tests/support/temp_folder.h"

namespace zyp::platform {
namespace {

namespace fs = std::filesystem;

// True once the descriptor is readable, waiting at most `ms`.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// The changes collected after the descriptor turned readable.
std::vector<FolderEvent> Changes(LinuxFolderWatch& watch) {
  std::vector<FolderEvent> events;
  if (!Readable(watch.WaitHandle(), 2000)) return events;
  watch.Collect();
  watch.Take(&events, false);
  return events;
}

std::string Describe(const std::vector<FolderEvent>& events) {
  std::string text;
  for (const FolderEvent& e : events) {
    const char* what = e.change == FolderChange::kAppeared        ? "appeared"
                       : e.change == FolderChange::kClosedWritten ? "closed"
                       : e.change == FolderChange::kGone          ? "gone"
                                                                  : "lost";
    text += e.name + " " + what + "; ";
  }
  return text;
}

TEST(LinuxFolderWatchTest, ReportsAFileMadeClosedRenamedAndDeleted) {
  test::TempFolder folder;
  LinuxFolderWatch watch;
  ASSERT_TRUE(watch.Watch(folder.Path()));
  EXPECT_TRUE(watch.Live());
  ASSERT_GE(watch.WaitHandle(), 0);
  const std::string path = folder.Path() + "/NODE5.RA";

  std::ofstream(path) << "hello\r\n";
  EXPECT_EQ(Describe(Changes(watch)), "NODE5.RA appeared; NODE5.RA closed; ");
  // Read-only opens and the writes between open and close report nothing more.
  { std::ifstream in(path); }
  fs::rename(path, folder.Path() + "/NODE5.$RA");
  EXPECT_EQ(Describe(Changes(watch)), "NODE5.RA gone; NODE5.$RA appeared; ");
  fs::remove(folder.Path() + "/NODE5.$RA");
  EXPECT_EQ(Describe(Changes(watch)), "NODE5.$RA gone; ");
}

TEST(LinuxFolderWatchTest, CollectingEmptiesTheQueueSoAChangeWakesOneWait) {
  test::TempFolder folder;
  LinuxFolderWatch watch;
  ASSERT_TRUE(watch.Watch(folder.Path()));
  std::ofstream(folder.Path() + "/RAXIT1.0") << "";
  ASSERT_TRUE(Readable(watch.WaitHandle(), 2000));
  watch.Collect();
  EXPECT_FALSE(Readable(watch.WaitHandle(), 0));
  // What was collected waits until it is taken, and is taken once.
  std::vector<FolderEvent> events;
  watch.Take(&events, false);
  EXPECT_EQ(Describe(events), "RAXIT1.0 appeared; RAXIT1.0 closed; ");
  watch.Take(&events, false);
  EXPECT_TRUE(events.empty());
  // Taking with collectFirst reads what the kernel queued without a wait.
  fs::remove(folder.Path() + "/RAXIT1.0");
  for (int tries = 0; tries < 200 && events.empty(); ++tries) {
    watch.Take(&events, true);
    if (events.empty()) Readable(watch.WaitHandle(), 10);
  }
  EXPECT_EQ(Describe(events), "RAXIT1.0 gone; ");
}

TEST(LinuxFolderWatchTest, TheFolderGoneEndsTheWatchAndGivesTheInstanceBack) {
  test::TempFolder folder;
  const std::string sema = folder.Path() + "/sema";
  fs::create_directory(sema);
  LinuxFolderWatch watch;
  ASSERT_TRUE(watch.Watch(sema));
  fs::remove(sema);
  const std::vector<FolderEvent> events = Changes(watch);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().change, FolderChange::kLost);
  EXPECT_FALSE(watch.Live());
  EXPECT_EQ(watch.WaitHandle(), -1);
}

TEST(LinuxFolderWatchTest, AFloodOfChangesEndsInLostWhenTooManyToKeep) {
  test::TempFolder folder;
  LinuxFolderWatch watch;
  ASSERT_TRUE(watch.Watch(folder.Path()));
  for (size_t i = 0; i < LinuxFolderWatch::kMaxKept; ++i) std::ofstream(folder.Path() + "/F" + std::to_string(i)) << "";
  ASSERT_TRUE(Readable(watch.WaitHandle(), 2000));
  std::vector<FolderEvent> events;
  watch.Take(&events, true);
  EXPECT_EQ(events.size(), LinuxFolderWatch::kMaxKept);
  EXPECT_EQ(events.back().change, FolderChange::kLost);
}

TEST(LinuxFolderWatchTest, NoWatchWhereTheKernelGivesNone) {
  test::TempFolder folder;
  LinuxFolderWatch watch;
  EXPECT_FALSE(watch.Watch(folder.Path() + "/missing"));
  EXPECT_FALSE(watch.Live());
  EXPECT_EQ(watch.WaitHandle(), -1);
  std::ofstream(folder.Path() + "/plain") << "";
  EXPECT_FALSE(watch.Watch(folder.Path() + "/plain"));  // not a folder
  // A process without a free descriptor (as one over the user's inotify
  // instances) gets no watch and goes on without one.
  const int result = test::InChild([&] {
    int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest free descriptor
    if (probe < 0) return 98;
    close(probe);
    rlimit was {};
    if (getrlimit(RLIMIT_NOFILE, &was) != 0) return 96;
    rlimit limit{static_cast<rlim_t>(probe), was.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 97;
    LinuxFolderWatch starved;
    const bool watching = starved.Watch(folder.Path());
    // Descriptors again for what follows (the sanitizers' checks open pipes).
    if (setrlimit(RLIMIT_NOFILE, &was) != 0) return 95;
    if (watching) return 1;
    return starved.Live() || starved.WaitHandle() != -1 ? 2 : 0;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace zyp::platform

// The application's test bed: a fixture BBS written into the test world, the
// door started up to its configuration (kit start-up, session, ZYP!.CTL) with a
// caller on node 1, and a file system that counts what the door asks of it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "door/session/bbs_records.h"
#include "door/session/startup.h"
#include "online/zyp_config.h"
#include "platform/platform.h"
#include "tests/online/counting_files.h"
#include "tests/support/test_world.h"
#include "tools/fixture/fixture.h"

namespace zyp::test {

// The bytes of a record image as they go into a file.
template <size_t N>
std::string RecordBytes(const ByteImage<N>& image) {
  return std::string(reinterpret_cast<const char*>(image.data()), N);
}

class OnlineTest : public ::testing::Test {
 protected:
  OnlineTest() : bbs(fixture::DefaultBbs()), files(*world.files) {
    platform::Services services = platform::Installed();
    services.files = &files;
    platform::Install(services);
  }

  // Writes the BBS and starts the door on node 1 up to its configuration.
  void StartDoor() {
    std::string error;
    ASSERT_TRUE(fixture::WriteBbs(bbs, world.Dir(), &error)) << error;
    for (const auto& [key, value] : fixture::DoorEnvironment(bbs, world.Dir())) world.process.env[key] = value;
    layout = fixture::LayoutOf(bbs, world.Dir());
    int dosError = 0;
    ASSERT_TRUE(files.ChangeDir(layout.nodeWork, &dosError)) << dosError;
    ASSERT_EQ(world.RunUntilExit([] {
      InitDoorKit();
      ReadZypConfig();
    }),
              -1)
        << world.ScreenText();
    world.line.TakeSent();
    files.Clear();
  }

  // Runs code that must not end the program.
  void Run(const std::function<void()>& body) { ASSERT_EQ(world.RunUntilExit(body), -1) << world.ScreenText(); }

  // Rewrites USERON.BBS with records by node (gaps are empty records).
  void WriteUserOnFile(const std::map<int, UserOnRecord>& nodes) {
    int last = nodes.empty() ? 0 : nodes.rbegin()->first;
    std::string bytes;
    for (int n = 1; n <= last; ++n) {
      auto it = nodes.find(n);
      bytes += RecordBytes(it == nodes.end() ? UserOnRecord{} : it->second);
    }
    WriteHostFile(layout.bbs + "USERON.BBS", bytes);
  }
  void WriteSemaphoreFile(std::string_view name, std::string_view bytes) {
    WriteHostFile(layout.semaphore + std::string(name), bytes);
  }
  static void WriteHostFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Row `row` of the local screen, columns `from` to `to`.
  std::string Cells(int row, int from, int to) const { return world.ScreenRow(row).substr(from - 1, to - from + 1); }

  TestWorld world;
  fixture::BbsFixture bbs;
  fixture::BbsLayout layout;
  CountingFiles files;
};

}  // namespace zyp::test

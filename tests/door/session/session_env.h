// A small BBS for the session tests: CONFIG.RA and SYSINFO.BBS in bbs/, the
// door's home in door/, the node's drop files in the current folder, written
// from the same record definitions the door reads them with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/session/bbs_records.h"
#include "door/session/door_session.h"
#include "door/session/startup.h"
#include "platform/platform.h"
#include "tests/support/test_world.h"

namespace zyp::test {

// The bytes of a record image as they go into a file.
template <size_t N>
std::string Bytes(const ByteImage<N>& image) {
  return std::string(reinterpret_cast<const char*>(image.data()), N);
}

// A record image read back from bytes (missing bytes read as zero).
template <typename Record>
Record RecordFrom(const std::string& bytes, size_t offset = 0) {
  Record record;
  for (size_t i = 0; i < Record::kSize && offset + i < bytes.size(); ++i) record.bytes[i] = static_cast<uint8_t>(bytes[offset + i]);
  return record;
}

// A caller's drop file with every byte the door does not interpret filled with
// a pattern, so a write-back that loses or moves a byte shows.
inline ExitInfo PatternedExitInfo() {
  ExitInfo info;
  for (size_t i = 0; i < ExitInfo::kSize; ++i) info.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  UserRecord user;
  for (size_t i = 0; i < UserRecord::kSize; ++i) user.bytes[i] = static_cast<uint8_t>(i * 13 + 5);
  user.SetName("Jane Doe");
  user.SetHandle("Jd");
  user.SetLocation("Springfield");
  user.SetSecurity(50);
  user.SetLanguage(1);
  user.SetElapsed(25);
  user.SetScreenLength(24);
  user.SetCalls(42);
  user.SetAttribute(0x08);  // ANSI
  user.SetAttribute2(0x00);
  info.SetUser(user);
  info.SetConnectRate(14400);
  info.SetTimeLimit(60);
  info.SetWantsChat(0);
  info.SetErrorFreeConnect(1);
  info.SetIemsiSession(0);
  info.SetRipActive(0);
  info.SetStatusPage(3);
  return info;
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    config.SetLogFileName(world.Dir() + "/bbs/ra.log");
    world.process.env["RA"] = world.Dir() + "/bbs";
    world.process.env["ZYP_HOME"] = world.Dir() + "/door";
  }

  // Writes CONFIG.RA and SYSINFO.BBS and runs the kit's start-up.
  void StartKit() {
    world.WriteFile("bbs/config.ra", Bytes(config));
    world.WriteFile("bbs/sysinfo.bbs", Bytes(SysInfo{}));
    world.WriteFile("bbs/LANGUAGE.RA", Bytes(LanguageRecord{}));
    ASSERT_EQ(world.RunUntilExit([] { InitDoorKit(); }), -1) << world.ScreenText();
  }
  void WriteExitInfo(const ExitInfo& info) { world.WriteFile("EXITINFO.BBS", Bytes(info)); }
  void WriteLimits(std::initializer_list<LimitsRecord> records) {
    std::string bytes;
    for (const LimitsRecord& r : records) bytes += Bytes(r);
    world.WriteFile("bbs/LIMITS.RA", bytes);
  }
  // Starts the kit and opens the session with the drop file (when there is one).
  void OpenCallerSession() {
    StartKit();
    ASSERT_EQ(world.RunUntilExit([] { OpenSession(true); }), -1) << world.ScreenText();
  }
  // Puts a file system double in place of the world's; the exit procedure and
  // the line watch stay installed.
  void UseFiles(platform::FileSystem* files) {
    platform::ExitProc exitProc = platform::CurrentExitProc();
    platform::LineWatch lineWatch = platform::CurrentLineWatch();
    platform::Services services = platform::Installed();
    services.files = files;
    platform::Install(services);
    platform::SetExitProc(exitProc);
    platform::SetLineWatch(lineWatch);
  }
  // A caller's session on a node (DOOR.SYS names it), the semaphores in sema/.
  void OpenNode(int node, ExitInfo info = PatternedExitInfo()) {
    config.SetSemaphorePath(world.Dir() + "/sema");
    std::filesystem::create_directories(world.PathOf("sema"));
    WriteExitInfo(info);
    world.WriteFile("DOOR.SYS", "COM1:\r\n14400\r\n8\r\n" + std::to_string(node) + "\r\n38400\r\nY\r\nN\r\n");
    OpenCallerSession();
    ASSERT_EQ(Session().nodeNumber, node);
  }

  TestWorld world;
  ConfigRa config;
};

}  // namespace zyp::test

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
#include "tests/support/test_world.h"
#include "tools/fixture/fixture.h"

namespace zyp::test {

// Passes every call to the real file system and counts opens (by upper-cased
// last name component), existence tests and all calls together.
class CountingFiles : public platform::FileSystem {
 public:
  explicit CountingFiles(platform::FileSystem& inner) : inner_(inner) {}

  bool Resolve(std::string_view name, bool forCreate, std::string* hostPath, int* dosError) override {
    ++calls;
    return inner_.Resolve(name, forCreate, hostPath, dosError);
  }
  bool Exists(std::string_view pattern) override {
    ++calls;
    ++exists;
    return inner_.Exists(pattern);
  }
  int Open(std::string_view name, platform::FileOpen how, int* dosError) override {
    ++calls;
    ++opens[BaseName(name)];
    return inner_.Open(name, how, dosError);
  }
  bool Read(int handle, void* buffer, size_t size, size_t* got, int* dosError) override {
    ++calls;
    return inner_.Read(handle, buffer, size, got, dosError);
  }
  bool Write(int handle, const void* buffer, size_t size, int* dosError) override {
    ++calls;
    return inner_.Write(handle, buffer, size, dosError);
  }
  bool Seek(int handle, int64_t position, int* dosError) override {
    ++calls;
    return inner_.Seek(handle, position, dosError);
  }
  bool SeekEnd(int handle, int* dosError) override {
    ++calls;
    return inner_.SeekEnd(handle, dosError);
  }
  int64_t Size(int handle) override {
    ++calls;
    return inner_.Size(handle);
  }
  bool Truncate(int handle, int* dosError) override {
    ++calls;
    return inner_.Truncate(handle, dosError);
  }
  void Close(int handle) override {
    ++calls;
    inner_.Close(handle);
  }
  bool Delete(std::string_view name, int* dosError) override {
    ++calls;
    return inner_.Delete(name, dosError);
  }
  bool Rename(std::string_view from, std::string_view to, int* dosError) override {
    ++calls;
    return inner_.Rename(from, to, dosError);
  }
  bool FindSize(std::string_view pattern, int64_t* size) override {
    ++calls;
    return inner_.FindSize(pattern, size);
  }
  std::string CurrentDir() override { return inner_.CurrentDir(); }
  bool ChangeDir(std::string_view name, int* dosError) override { return inner_.ChangeDir(name, dosError); }

  // Opens of files with this last name component (any letter case).
  int OpensOf(std::string_view name) const {
    auto it = opens.find(Upper(name));
    return it == opens.end() ? 0 : it->second;
  }
  int TotalOpens() const {
    int total = 0;
    for (const auto& [name, count] : opens) total += count;
    return total;
  }
  void Clear() {
    opens.clear();
    exists = 0;
    calls = 0;
  }

  std::map<std::string, int, std::less<>> opens;
  int exists = 0;
  int calls = 0;

 private:
  static std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }
  static std::string BaseName(std::string_view name) {
    size_t cut = name.find_last_of("\\/:");
    return Upper(cut == std::string_view::npos ? name : name.substr(cut + 1));
  }
  platform::FileSystem& inner_;
};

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

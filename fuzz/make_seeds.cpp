// zyp-fuzz-seeds: writes the seed corpus of every fuzz target into
// <folder>/<target>/. The BBS's binary files come from the fixture, written
// into a temporary folder and read back, so the seeds are the records the door
// really meets; the text seeds are the sequences each decoder is built for.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "door/session/bbs_records.h"
#include "door/session/node_exchange.h"
#include "fuzz/fuzz_support.h"
#include "online/online_message.h"
#include "online/zyp_config.h"
#include "tests/support/temp_folder.h"
#include "tools/fixture/fixture.h"

namespace {

using zyp::fuzz::JoinParts;
using Seeds = std::map<std::string, std::vector<std::string>>;

std::string Read(const std::string& path) { return zyp::test::ReadWholeFile(path); }

// The files of a fixture BBS as the door finds them.
struct WrittenBbs {
  zyp::test::TempFolder folder;
  zyp::fixture::BbsLayout layout;
  zyp::fixture::BbsFixture bbs;
  explicit WrittenBbs(zyp::fixture::BbsFixture fixture) : bbs(std::move(fixture)) {
    std::string error;
    if (!zyp::fixture::WriteBbs(bbs, folder.Path(), &error)) {
      std::fprintf(stderr, "zyp-fuzz-seeds: %s\n", error.c_str());
      std::exit(1);
    }
    layout = zyp::fixture::LayoutOf(bbs, folder.Path());
  }
};

// A renderer input: header bytes, then (column, row, character, attribute) edits.
std::string RendererSeed(uint8_t rows, std::initializer_list<std::array<uint8_t, 4>> edits) {
  std::string seed = {static_cast<char>(rows), 40, 15, 5, 7, 4};
  for (const auto& e : edits) seed.append(reinterpret_cast<const char*>(e.data()), 4);
  return seed;
}

// A key decoder input: each byte after a gap of `gap` milliseconds.
std::string KeySeed(std::string_view bytes, uint8_t gap) {
  std::string seed;
  for (char c : bytes) {
    seed.push_back(static_cast<char>(gap));
    seed.push_back(c);
  }
  return seed;
}

void AddBinarySeeds(Seeds& seeds) {
  using namespace zyp;
  WrittenBbs plain(fuzz::FuzzBbs());
  WrittenBbs demo(fixture::DemoBbs());
  for (const WrittenBbs* b : {&plain, &demo}) {
    const fixture::BbsLayout& l = b->layout;
    const std::string exitInfo = Read(l.nodeWork + kExitInfoBbs);
    seeds["exitinfo"].push_back(exitInfo);
    seeds["door_sys"].push_back(Read(l.nodeWork + kDoorSys));
    for (int type : {0, 1, 2}) {
      std::string door32;
      for (const std::string& line : fixture::Door32SysLines(type, 3, b->bbs.users[1], type == 2 ? "UTF8" : "1", 4)) {
        door32 += line + "\r\n";
      }
      seeds["door32_sys"].push_back(door32);
    }
    seeds["events"].push_back(Read(l.nodeWork + kEventsRa));
    std::vector<std::string> nodes = {Read(l.bbs + kUserOnBbs)};
    for (int node = 2; node <= 10; ++node) nodes.push_back(Read(l.semaphore + NodeFileName(NodeFile::kUserDoes, node)));
    seeds["node_list"].push_back(JoinParts(nodes));
    seeds["view_user"].push_back(
        JoinParts({Read(l.msgBase + kUsersBbs), Read(l.msgBase + kUsersIdxBbs), Read(l.bbs + kUserOnBbs)}));
    seeds["bbs_config"].push_back(JoinParts({Read(l.bbs + kConfigRa), Read(l.bbs + kLanguageRa),
                                             Read(l.bbs + b->bbs.languages[0].promptFileName)}));
    seeds["zyp_ctl"].push_back(Read(l.door + kZypCtl));
  }
  // The record cut where a crash of its writer would leave it.
  const std::string exitInfo = Read(plain.layout.nodeWork + kExitInfoBbs);
  seeds["exitinfo"].push_back(exitInfo.substr(0, exitInfo.size() / 2));
  seeds["display_file"].push_back(Read(demo.layout.door + "ZYPBACK.ANS"));
}

void AddTextSeeds(Seeds& seeds) {
  using namespace zyp;
  seeds["local_ansi"] = {
      "\x1b[2J\x1b[1;1H\x1b[0;1;37;44mTitle\x1b[0m\r\n\x1b[5;10HAt\x1b[s\x1b[u\x1b[K\x1b[3A\x1b[2C\x1b[J",
      "\x16\x01\x1f\x16\x08\x05\x0a\x19*\x10\x16\x02\x16\x07AVT\x0c",  // AVATAR colour, goto, repeat
      std::string(30, '\n') + "\x1b[99;99H\x1b[200B\x1b[300C.",
  };
  seeds["embedded_codes"] = {
      "@X0FWhite@X07 grey @X1Eon blue@CLS@",
      "\x06" "A \x06" "B\x06#\x0b]497 \x0b]496 2:\r\n",
      "Press Enter\x01 now",
      "@Y001-001 then more",
      "\x0b[20]258 \x06[10]A|",
  };
  seeds["key_decoder"] = {
      KeySeed("\x1b[A\x1b[B\x1b[C\x1b[D\r", 1),
      KeySeed("\x1b[1;5A\x1b[15~\x1bOP\x1b[[A\x1bx", 2),
      KeySeed("\x1b", 100),
      KeySeed("\xc3\xa9\xe2\x94\x80 abc\x7f\x08\t", 3),
  };
  seeds["telnet_filter"] = {
      std::string("\x02") + "hello\xff\xff world\xff\xfb\x01\xff\xfd\x03\r\0x",
      std::string("\x05") + "\xff\xfa\x18\x00xterm\xff\xf0" + "data\xff\xf1\xff",
      // A client answering a door's offers and asking for its own options.
      std::string("\x83") + "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x00\xff\xfb\x1f\xff\xfd\x18\xff\xfe\x01\xff\xfb\x22",
  };
  seeds["caller_charset"] = {
      std::string("\x01") + "caf\xc3\xa9 \xe2\x94\x80\xe2\x96\xb2\x80\xc0\xaf\xf4\x90\x80\x80",
      std::string("\x03") + "\x1b[1;33m\xc9\xcd\xbb\x16\x01\x1e\x19\xc4\x05\x1b[\r\n\x07",
  };
  seeds["console_renderer"] = {
      RendererSeed(0, {{{1, 1, 'A', 0x1F}}, {{80, 25, 'Z', 0x4E}}, {{40, 0x8C, 0xDB, 0x8F}}}),
      RendererSeed(2, {{{10, 49, 0xC4, 0x07}}, {{79, 0x81, 0x00, 0x70}}, {{3, 3, 0x1B, 0x07}}}),
  };
  seeds["display_file"].push_back("\x1b[2J\x1b[1;33mWelcome\x1b[0m\r\n@X0ETo the BBS@X07\r\n@Y001-001\r\nBye\x01\r\n");
  seeds["message_box"] = {
      FormatOnlineMessage("Zephyr", 2, "hello there"),
      FormatOnlineMessage("Zephyr", 2, "first") + FormatOnlineMessage("Mad Max", 3, "@X0Esecond in yellow"),
      FormatOnlineMessage("Zephyr", 2, "codes \x0bX and \x0b!NEWS| and \x04\x05 blanked"),
  };
  seeds["door_caller"] = {
      "\r",                                                // EXiT
      "\x1b[C\r\r\r\x1b[D\r",                              // view the user on the first node
      "\x1b[C\x1b[C\r\x1b[B\rhello\r\x1b\x1b[D\x1b[D\r",   // a message to node 2, ESC while waiting
      "\x1b[C\x1b[C\x1b[C\r\x1b[B\r\x1b",                  // kick node 2, ESC while waiting
      "\x1b[C\x1b[C\r\rto myself\r",                       // a message to this own node
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zyp-fuzz-seeds <folder>\n");
    return 2;
  }
  Seeds seeds;
  AddBinarySeeds(seeds);
  AddTextSeeds(seeds);
  namespace fs = std::filesystem;
  for (const auto& [target, inputs] : seeds) {
    const fs::path dir = fs::path(argv[1]) / target;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (size_t i = 0; i < inputs.size(); ++i) {
      std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
      out.write(inputs[i].data(), static_cast<std::streamsize>(inputs[i].size()));
    }
  }
  return 0;
}

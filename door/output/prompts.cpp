// Language prompts from the prompt file, and the pause line.
#include "door/output/prompts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/pc_keys.h"
#include "common/text.h"
#include "door/input/key_input.h"
#include "door/output/output.h"
#include "door/session/door_session.h"
#include "door/session/file_access.h"
#include "platform/platform.h"

namespace zyp {
namespace {

constexpr size_t kPromptHeaderBytes = 1330;
constexpr uint16_t kMaxPrompts = 664;
constexpr int64_t kMaxPromptRecord = 256;  // colour byte and text
constexpr uint16_t kPausePrompt = 258;
constexpr int kMaxDraws = 255;
constexpr size_t kMaxPauseFile = 65535;
constexpr size_t kMaxLine = 255;

struct PromptState {
  std::optional<std::minstd_rand> random;  // seeded from the clock at the first draw
};
PromptState state;

// Where prompt n starts, from its index entry.
int64_t PromptStart(const std::array<uint8_t, kPromptHeaderBytes>& header, uint16_t n) {
  uint16_t entry = static_cast<uint16_t>(header[2 * n] | (header[2 * n + 1] << 8));
  return entry - entry / 256;
}

// The colour byte and the text of prompt n; nothing when there is none.
std::optional<std::pair<uint8_t, std::string>> ReadPrompt(uint16_t n) {
  DosFile file;
  if (!OpenFile(file, Session().languageInfo.PromptFile(), 1, kOpenReadOnly)) return std::nullopt;
  std::array<uint8_t, kPromptHeaderBytes> header{};
  (void)file.BlockRead(header.data(), static_cast<int64_t>(header.size()));
  uint16_t count = static_cast<uint16_t>(header[0] | (header[1] << 8));
  if (n == 0 || n > count || n > kMaxPrompts) return std::nullopt;
  int64_t start = PromptStart(header, n);
  int64_t end = n < count && n < kMaxPrompts ? PromptStart(header, static_cast<uint16_t>(n + 1)) : file.FileSize();
  // A record too long for the prompt buffer is cut to it.
  int64_t length = std::min(end - start, kMaxPromptRecord);
  if (length <= 0 || start >= file.FileSize()) return std::nullopt;
  std::array<char, kMaxPromptRecord> record{};
  file.Seek(start);
  int64_t got = file.BlockRead(record.data(), length);
  if (got <= 0) return std::nullopt;
  return std::make_pair(static_cast<uint8_t>(record[0]), std::string(record.data() + 1, static_cast<size_t>(got - 1)));
}

// Two upper-case hexadecimal digits.
std::string HexByte(uint8_t b) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 15]};
}


std::string PauseFileName(int k) { return Session().raPath + "PROMPTS\\PROMPT." + IntToText(k); }

// The pause file to show, or 0 when none was found.
int ChoosePauseFile(uint8_t first, bool random, uint8_t last) {
  if (!random) return first;
  if (!state.random) {
    const platform::ClockReading& now = platform::PassTime();
    uint32_t seed = static_cast<uint32_t>(((now.day * 24 + now.hour) * 60 + now.minute) * 6000 + now.second * 100 +
                                          now.hundredth);
    state.random.emplace(seed == 0 ? 1 : seed);
  }
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    int k = 1;
    if (last != 0) {
      int span = last >= first ? last - first : 0;
      k = first + static_cast<int>((*state.random)() % static_cast<uint32_t>(span + 1));
    }
    if (FileExists(PauseFileName(k))) return k;
  }
  return 0;
}

// The lines of a pause file: ended by CR, an LF at a line's start skipped.
std::optional<std::vector<std::string>> ReadPauseFile(int k) {
  DosFile file;
  if (!OpenFile(file, PauseFileName(k), 1, kOpenReadOnly)) return std::nullopt;
  std::string bytes(kMaxPauseFile, '\0');
  int64_t got = file.BlockRead(bytes.data(), static_cast<int64_t>(bytes.size()));
  file.Close();
  bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  std::vector<std::string> lines(1);
  for (char c : bytes) {
    if (c == '\r') {
      lines.emplace_back();
    } else if (c == '\n' && lines.back().empty()) {
      continue;
    } else if (lines.back().size() < kMaxLine) {
      lines.back().push_back(c);
    }
  }
  return lines;
}

// The fields of a line separated by single spaces.
std::vector<std::string> SplitOnSpaces(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == ' ') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

// The pause line with the language's prompt 258, centred.
void FallbackPause() {
  OutRaw("\r");
  std::string text = GetPrompt(kPausePrompt);
  MoveCursor(40 - static_cast<int>(text.size()) / 2);
  SetColor(15);
  OutText(text);
  WaitForEnter();
}

// Shows frame i of the pause file on the current line, in the colour in force.
void ShowFrame(const std::vector<std::string>& lines, int i, int shift) {
  DoorSession& s = Session();
  OutText("\r");
  MoveCursor(shift);
  std::string frame = static_cast<size_t>(i) < lines.size() ? lines[static_cast<size_t>(i)] : std::string();
  frame.erase(frame.find_last_not_of(' ') + 1);
  OutText(frame);
  s.savedFg = s.currentFg;
  s.savedBg = s.currentBg;
  SetColor(0);
  ClearToEol();
  SetBackground(s.savedBg);
  SetForeground(s.savedFg);
}

// Shows the frames on the current line, one each frame delay, until Enter.
// Keys are read all the while; the next frame is the idle wait's deadline.
void Animate(const std::vector<std::string>& lines) {
  std::vector<std::string> fields = SplitOnSpaces(lines[0]);
  fields.resize(4);
  int frames = std::min<int>(TextToWord(fields[0]), 255);
  bool backAndForth = UpperText(fields[1]) == "YES";
  int delayTicks = TextToWord(fields[2]);
  int shift = TextToWord(fields[3]);
  int i = 1;
  int step = 1;
  // A delay of 0 shows a frame each clock tick rather than as fast as the loop can go.
  platform::Pacer frameDue(std::max(delayTicks, 1) * platform::kTickMs);
  for (KeyEvent key; key.ch != kEnter; IdleUntilNextPoll(key)) {
    if (frameDue.Due()) {
      if (!backAndForth) {
        if (i > frames) i = 1;
      } else {
        if (i > frames) {
          step = -1;
          i -= 1;
        }
        if (i < 1) {
          step = 1;
          i += 1;
        }
      }
      ShowFrame(lines, i, shift);
      i += step;
    }
    GetKey(key);
  }
}

}  // namespace

std::string GetPrompt(uint16_t n) {
  std::optional<std::pair<uint8_t, std::string>> prompt = ReadPrompt(n);
  if (!prompt) return {};
  std::string prefix = prompt->first == 0 ? std::string() : "@X" + HexByte(prompt->first);
  return prefix + prompt->second;
}

std::string GetPromptText(uint16_t n) {
  std::optional<std::pair<uint8_t, std::string>> prompt = ReadPrompt(n);
  return prompt ? prompt->second : std::string();
}

void PausePrompt(uint8_t first, bool random, uint8_t last) {
  if ((first == 0 && !random) || !Session().ansiMode || (first == 0 && last == 0)) {
    FallbackPause();
    return;
  }
  int k = ChoosePauseFile(first, random, last);
  std::optional<std::vector<std::string>> lines;
  if (k != 0) lines = ReadPauseFile(k);
  if (!lines) {
    FallbackPause();
    return;
  }
  Animate(*lines);
}

void ResetPrompts() { state = PromptState{}; }

}  // namespace zyp

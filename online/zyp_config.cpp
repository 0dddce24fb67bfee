// Reading ZYP!.CTL into ZypConfig.
#include "online/zyp_config.h"

#include <algorithm>

#include "common/text.h"
#include "door/console/status_line.h"
#include "door/session/file_access.h"
#include "door/session/local_text.h"
#include "door/session/node_files.h"
#include "door/session/startup.h"
#include "platform/platform.h"

namespace zyp {
namespace {

ZypConfig settings;

constexpr size_t kValueMax = 100;
constexpr const char* kRangeLogLine = "VRG!-ZYP: RANGE ERROR IN CTL-FILE !!";

std::string Cut(std::string_view text, size_t max) { return std::string(text.substr(0, std::min(text.size(), max))); }

// A setting of one byte: numbers above 255 are held at 255, so a coordinate
// that large still fails the range check; anything not a number is 0.
uint8_t ByteValue(std::string_view text) {
  return static_cast<uint8_t>(std::clamp<int64_t>(TextToLong(TrimSpaces(text)), 0, 255));
}

// Splits at the first separator: the text before it (empty when there is
// none) and the text after it (everything when there is none).
void SplitAt(std::string_view text, char separator, std::string_view* before, std::string_view* after) {
  size_t at = text.find(separator);
  if (at == std::string_view::npos) {
    *before = {};
    *after = text;
  } else {
    *before = text.substr(0, at);
    *after = text.substr(at + 1);
  }
}

// Text settings: key, field, maximum.
struct TextKey {
  const char* key;
  std::string ZypConfig::*field;
  size_t max;
};
const TextKey kTextKeys[] = {
    {ctl::kAnsi, &ZypConfig::ansiFile, kAnsiFileMax},
    {ctl::kCoSysopLevel, &ZypConfig::coSysopLevel, kCoSysopLevelMax},
    {ctl::kCoSysopFlag, &ZypConfig::coSysopFlag, kCoSysopFlagMax},
    {ctl::kUserDoes, &ZypConfig::userDoes, kUserDoesTextMax},
    {ctl::kNotBusy, &ZypConfig::notBusy, kPromptMax},
    {ctl::kViewNode, &ZypConfig::viewNode, kPromptMax},
    {ctl::kMessiNode, &ZypConfig::messageNode, kPromptMax},
    {ctl::kLocalSpeed, &ZypConfig::localSpeed, kLocalSpeedMax},
};

// One-byte settings.
struct NumberKey {
  const char* key;
  uint8_t ZypConfig::*field;
};
const NumberKey kNumberKeys[] = {
    {ctl::kLines, &ZypConfig::lines},           {ctl::kStartY, &ZypConfig::startY},
    {ctl::kLightbarY, &ZypConfig::lightbarY},   {ctl::kNodeX, &ZypConfig::nodeX},
    {ctl::kHandleX, &ZypConfig::handleX},       {ctl::kHandleLen, &ZypConfig::handleLen},
    {ctl::kInfoX, &ZypConfig::infoX},           {ctl::kInfoLen, &ZypConfig::infoLen},
    {ctl::kLocationX, &ZypConfig::locationX},   {ctl::kLocationLen, &ZypConfig::locationLen},
    {ctl::kSpeedX, &ZypConfig::speedX},         {ctl::kSpeedLen, &ZypConfig::speedLen},
    {ctl::kUserDoesX, &ZypConfig::userDoesX},   {ctl::kUserDoesLen, &ZypConfig::userDoesLen},
};

// Idle-text tables: key prefix, table, text maximum.
struct IdleKey {
  const char* key;
  IdleTexts ZypConfig::*table;
  size_t max;
};
const IdleKey kIdleKeys[] = {
    {ctl::kIdleHandle, &ZypConfig::idleHandle, kIdleTextMax},
    {ctl::kIdleInfo, &ZypConfig::idleInfo, kIdleTextMax},
    {ctl::kIdleLoc, &ZypConfig::idleLoc, kIdleTextMax},
    {ctl::kIdleSpeed, &ZypConfig::idleSpeed, kIdleSpeedMax},
    {ctl::kIdleUDoes, &ZypConfig::idleUDoes, kIdleUDoesMax},
};

// Layout checks, in the order they are made.
struct RangeCheck {
  const char* key;
  uint8_t ZypConfig::*field;
  uint8_t low, high;
};
const RangeCheck kRangeChecks[] = {
    {ctl::kLines, &ZypConfig::lines, 1, kMaxLines},
    {ctl::kStartY, &ZypConfig::startY, 1, 20},
    {ctl::kLightbarY, &ZypConfig::lightbarY, 1, 23},
    {ctl::kNodeX, &ZypConfig::nodeX, 0, 79},
    {ctl::kHandleX, &ZypConfig::handleX, 0, 79},
    {ctl::kLocationX, &ZypConfig::locationX, 0, 79},
    {ctl::kInfoX, &ZypConfig::infoX, 0, 79},
    {ctl::kSpeedX, &ZypConfig::speedX, 0, 79},
    {ctl::kUserDoesX, &ZypConfig::userDoesX, 0, 79},
};

// COLORS: background, then the colours of other characters, digits, upper
// case, lower case and space, and characters 128-255. Once the commas run out
// the missing fields are 0 and the rest of the text is the last colour.
void ApplyColors(ZypConfig& config, std::string_view value) {
  constexpr int kOrder[5] = {5, 0, 1, 2, 3};
  std::string_view rest = value;
  for (int index : kOrder) {
    size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
      config.colors[index] = 0;
    } else {
      config.colors[index] = ByteValue(rest.substr(0, comma));
      rest = rest.substr(comma + 1);
    }
  }
  config.colors[4] = ByteValue(rest);
}

// A colour pair written background first: "bg,fg", or "fg" alone.
ColorPair ParseColorPair(std::string_view value) {
  std::string_view background, foreground;
  SplitAt(value, ',', &background, &foreground);
  return ColorPair{ByteValue(foreground), ByteValue(background)};
}

// An idle-text key: the prefix and a node number 0 to LINES (at most 10)
// written without leading zeros. Returns the number, or -1.
int IdleEntry(std::string_view key, std::string_view prefix, int lines) {
  if (key.size() <= prefix.size() || key.substr(0, prefix.size()) != prefix) return -1;
  std::string_view number = key.substr(prefix.size());
  for (int n = 0; n <= std::min(lines, kMaxLines); ++n) {
    if (number == IntToText(n)) return n;
  }
  return -1;
}

// EXTERNAL: the menu text up to the first colon (kept as written), the command after it.
void ApplyExternal(ZypConfig& config, std::string_view value) {
  std::string_view text, command;
  SplitAt(value, ':', &text, &command);
  config.externalText = Cut(text, kExternalTextMax);
  config.externalCommand = Cut(TrimSpaces(command), kExternalCommandMax);
}

// REPLACE: from:to, while fewer than 50 entries exist.
void AddReplacement(ZypConfig& config, std::string_view value) {
  if (config.replacements.size() >= kMaxReplacements) return;
  std::string_view from, to;
  SplitAt(value, ':', &from, &to);
  config.replacements.push_back({Cut(from, kReplaceTextMax), Cut(to, kReplaceTextMax)});
}

// SEMA2UDOES: node:file:text, while fewer than 50 entries exist.
void AddSemaphoreText(ZypConfig& config, std::string_view value) {
  if (config.semaphoreTexts.size() >= kMaxSemaphoreTexts) return;
  std::string_view node, rest, file, text;
  SplitAt(value, ':', &node, &rest);
  SplitAt(rest, ':', &file, &text);
  config.semaphoreTexts.push_back(
      {ByteValue(node), Cut(TrimSpaces(file), kSemaphoreFileMax), Cut(text, kSemaphoreTextMax)});
}

// Keys whose value has a form of its own.
struct FormKey {
  const char* key;
  void (*apply)(ZypConfig&, std::string_view);
  CtlKeyForm form;
};
const FormKey kFormKeys[] = {
    {ctl::kExternal, ApplyExternal, CtlKeyForm::kExternal},
    {ctl::kColors, ApplyColors, CtlKeyForm::kColors},
    {ctl::kReplace, AddReplacement, CtlKeyForm::kReplace},
    {ctl::kSema2UDoes, AddSemaphoreText, CtlKeyForm::kSemaphoreText},
};

// Stores one value under its key. False for a key the reader does not know
// (the line is then ignored).
bool StoreValue(ZypConfig& config, const std::string& key, std::string_view value) {
  for (int i = 0; i < 8; ++i) {
    if (key == ctl::kStatusNameKeys[i]) {
      config.statusNames[i] = Cut(value, kStatusNameMax);
      return true;
    }
  }
  for (const TextKey& k : kTextKeys) {
    if (key == k.key) {
      config.*k.field = Cut(value, k.max);
      return true;
    }
  }
  for (const NumberKey& k : kNumberKeys) {
    if (key == k.key) {
      config.*k.field = ByteValue(value);
      return true;
    }
  }
  for (const IdleKey& k : kIdleKeys) {
    if (key == std::string(k.key) + ctl::kColorSuffix) {
      (config.*k.table).color = ParseColorPair(value);
      return true;
    }
    int entry = IdleEntry(key, k.key, config.lines);
    if (entry >= 0) {
      (config.*k.table).texts[entry] = Cut(value, k.max);
      return true;
    }
  }
  for (const FormKey& k : kFormKeys) {
    if (key == k.key) {
      k.apply(config, value);
      return true;
    }
  }
  return false;
}

// The sysop is shown which key is wrong, the log gets a line, the speaker
// sounds, and the door ends normally; the caller sees nothing of it.
[[noreturn]] void RangeError(const char* key) {
  LocalColor(12);
  platform::Console().ClearWindow();
  LocalWriteLine(std::string("RANGE ERROR! WITH ") + key + "! CHECK THE CTL-FILE FOR INVALID COORDINATES !!");
  WriteLogLine(kRangeLogLine);
  platform::Beep(platform::kBeepHertz, platform::Ticks(10));
  platform::EndProgram(0);
}

}  // namespace

const std::string& IdleTexts::ForNode(int node) const {
  if (node >= 1 && node <= kMaxLines && !texts[node].empty()) return texts[node];
  return texts[0];
}

const ZypConfig& ZypSettings() { return settings; }
void ResetZypConfig() { settings = ZypConfig{}; }

ZypConfig DefaultZypConfig() {
  ZypConfig config;
  config.statusNames = {"ONLINE        ", "FiLE TRANSFER ", "POST OFFICE   ", "USiNG DOOR    ",
                        "SYSOP CHAT    ", "QUESTIONNAIRE ", "CONFERENCE    ", "NEW USER FORM "};
  config.userDoes = "WATCHiNG THiS FiNE SCREEN :-)";
  config.notBusy = "THIS LINE IS NOT BUSY DUDE !";
  config.viewNode = "[\x1E] [\x1F] - CHOOSE NODE TO VIEW";
  config.messageNode = "[\x1E] [\x1F] - CHOOSE NODE FOR ONLINE-MESSAGE";
  config.localSpeed = "LOCAL";
  config.lines = 3;
  config.startY = 1;
  config.lightbarY = 23;
  config.nodeX = 3;
  return config;
}

bool ApplyZypConfigLine(ZypConfig& config, std::string_view line) {
  line = line.substr(0, line.find(';'));
  std::string key;
  std::string_view rawValue = line;
  size_t equals = line.find('=');
  if (equals != std::string_view::npos) {
    key = UpperText(TrimSpaces(line.substr(0, equals)));
    rawValue = line.substr(equals + 1);
  }
  if (key.empty()) return false;
  std::string value = TrimSpaces(Cut(rawValue, kValueMax));
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  if (!value.empty() && value.back() == '"') value.pop_back();
  return StoreValue(config, key, value);
}

std::vector<CtlKeyInfo> ZypConfigKeys() {
  const ZypConfig defaults = DefaultZypConfig();
  std::vector<CtlKeyInfo> keys;
  for (int i = 0; i < 8; ++i) {
    keys.push_back({ctl::kStatusNameKeys[i], CtlKeyForm::kText, kStatusNameMax, defaults.statusNames[i]});
  }
  for (const TextKey& k : kTextKeys) keys.push_back({k.key, CtlKeyForm::kText, k.max, defaults.*k.field});
  for (const NumberKey& k : kNumberKeys) {
    CtlKeyInfo info{k.key, CtlKeyForm::kNumber, 0, IntToText(defaults.*k.field)};
    for (const RangeCheck& check : kRangeChecks) {
      if (check.field == k.field) {
        info.low = check.low;
        info.high = check.high;
      }
    }
    keys.push_back(info);
  }
  for (const IdleKey& k : kIdleKeys) {
    keys.push_back({k.key, CtlKeyForm::kIdleText, k.max, ""});
    keys.push_back({std::string(k.key) + ctl::kColorSuffix, CtlKeyForm::kIdleColor, 0, "0,0"});
  }
  for (const FormKey& k : kFormKeys) keys.push_back({k.key, k.form, 0, ""});
  return keys;
}

const char* FirstRangeError(const ZypConfig& config) {
  for (const RangeCheck& check : kRangeChecks) {
    uint8_t v = config.*check.field;
    if (v < check.low || v > check.high) return check.key;
  }
  return nullptr;
}

void ReadZypConfig() {
  OpenSession(true);
  DoorSession& s = Session();
  s.logEnabled = true;
  s.releaseIdleTime = true;

  const std::string name = s.homePath + kZypCtl;
  if (!FileExists(name)) AbortWithErrorlevel(1, "! ZYP!.CTL MISSING");
  std::vector<std::string> lines;
  int error = 0;
  if (!ReadTextLines(name, &lines, &error)) {
    ReportFileError(name, error, 1);
    platform::EndProgram(1);
  }

  settings = DefaultZypConfig();
  for (const std::string& line : lines) ApplyZypConfigLine(settings, line);

  if (const char* key = FirstRangeError(settings)) RangeError(key);
  ResolveUnnamedNode(settings.lines);
  EnableStatusLine();
  WriteUserOn(kZypStatusText);
  s.classColors = settings.colors;
}

}  // namespace zyp

// The manual pages against the program: zyp.ctl(5) documents exactly the keys
// the configuration reader knows, each with the maximum, range and default the
// reader uses; zyp(1) lists exactly the options, environment variables and
// errorlevels of the program's help tables.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "door/session/usage.h"
#include "online/zyp_config.h"
#include "tests/support/temp_folder.h"

namespace zyp {
namespace {

// Text of one roff line with the font and character escapes this project's
// pages use turned into plain characters.
std::string PlainText(std::string_view roff) {
  static const std::map<std::string, std::string> kNamed = {
      {"(dq", "\""}, {"(bu", "*"}, {"[u25B2]", "\x1E"}, {"[u25BC]", "\x1F"}};
  std::string out;
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] != '\\' || i + 1 == roff.size()) {
      out += roff[i];
      continue;
    }
    const char next = roff[++i];
    if (next == 'f' && i + 1 < roff.size()) {
      ++i;  // a font change: \fB, \fI, \fR, \fP
    } else if (next == '-' || next == ' ') {
      out += next;
    } else if (next == 'e') {
      out += '\\';
    } else if (next == '&') {
    } else {
      bool named = false;
      for (const auto& [code, text] : kNamed) {
        if (roff.substr(i, code.size()) == code) {
          out += text;
          i += code.size() - 1;
          named = true;
          break;
        }
      }
      if (!named) ADD_FAILURE() << "unknown escape in: " << roff;
    }
  }
  return out;
}

// The text of a line: a font macro's arguments (quoted ones keep their
// blanks) joined as the macro shows them; a plain line as it is.
std::string LineText(const std::string& line) {
  if (line.empty() || line[0] != '.') return PlainText(line);
  const size_t space = line.find(' ');
  const std::string macro = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
  static const std::set<std::string> kFontMacros = {"B", "I", "BR", "RB", "BI", "IB", "IR", "RI"};
  if (!kFontMacros.contains(macro) || space == std::string::npos) return "";
  std::vector<std::string> args;
  std::string_view rest = std::string_view(line).substr(space + 1);
  while (!rest.empty()) {
    if (rest.front() == ' ') {
      rest.remove_prefix(1);
    } else if (rest.front() == '"') {
      size_t close = rest.find('"', 1);
      args.emplace_back(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
    } else {
      size_t end = std::min(rest.find(' '), rest.size());
      args.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end);
    }
  }
  // B and I take all their arguments as words; the others alternate fonts
  // and join their arguments without blanks.
  std::string text;
  const bool words = macro.size() == 1;
  for (const std::string& arg : args) text += (words && !text.empty() ? " " : "") + PlainText(arg);
  return text;
}

// One tagged paragraph (.TP): the tag line's text and the text of its body.
struct Entry {
  std::string tag;
  std::string body;
};

// The tagged paragraphs of a page by section (.SH), in order. A paragraph
// ends at the next .TP, .PP, .SS or .SH; a list inside it (.RS to .RE) is
// part of its body.
std::map<std::string, std::vector<Entry>> EntriesOf(const std::string& page) {
  std::map<std::string, std::vector<Entry>> sections;
  std::vector<Entry>* entries = nullptr;
  Entry* open = nullptr;
  bool tagNext = false;
  int nested = 0;
  size_t start = 0;
  while (start < page.size()) {
    const size_t end = std::min(page.find('\n', start), page.size());
    const std::string line = page.substr(start, end - start);
    start = end + 1;
    if (line.starts_with(".SH ")) {
      std::string section = PlainText(line.substr(4));
      if (section.size() >= 2 && section.front() == '"') section = section.substr(1, section.size() - 2);
      entries = &sections[section];
      open = nullptr;
      nested = 0;
    } else if (entries == nullptr) {
    } else if (line.starts_with(".RS")) {
      ++nested;
    } else if (line.starts_with(".RE")) {
      --nested;
    } else if (nested == 0 && line == ".TP") {
      tagNext = true;
    } else if (nested == 0 && (line.starts_with(".SS") || line == ".PP")) {
      open = nullptr;
    } else if (tagNext) {
      entries->push_back({LineText(line), ""});
      open = &entries->back();
      tagNext = false;
    } else if (open != nullptr) {
      const std::string text = LineText(line);
      if (!text.empty()) open->body += (open->body.empty() ? "" : " ") + text;
    }
  }
  return sections;
}

std::string Page(const char* name) {
  std::string text = test::ReadWholeFile(std::string(ZYP_SOURCE_DIR) + "/docs/man/" + name);
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

std::set<std::string> Tags(const std::vector<Entry>& entries) {
  std::set<std::string> tags;
  for (const Entry& e : entries) tags.insert(e.tag);
  return tags;
}

TEST(ManualPages, TheConfigurationPageDocumentsEveryKeyTheReaderKnowsAndNoOther) {
  const auto sections = EntriesOf(Page("zyp.ctl.5"));
  ASSERT_TRUE(sections.contains("KEYS"));
  std::map<std::string, std::string> documented;
  for (const Entry& e : sections.at("KEYS")) {
    EXPECT_FALSE(documented.contains(e.tag)) << "documented twice: " << e.tag;
    documented[e.tag] = e.body;
  }

  std::set<std::string> known;
  for (const CtlKeyInfo& key : ZypConfigKeys()) {
    // A key with a node number is written KEYn on the page.
    const std::string tag = key.name + (key.form == CtlKeyForm::kIdleText ? "n" : "");
    known.insert(tag);
    auto it = documented.find(tag);
    if (it == documented.end()) {
      ADD_FAILURE() << "the reader knows " << tag << ", the page does not";
      continue;
    }
    const std::string& body = it->second;
    if (key.form == CtlKeyForm::kText || key.form == CtlKeyForm::kIdleText) {
      EXPECT_NE(body.find("at most " + std::to_string(key.maxLength) + " characters"), std::string::npos)
          << tag << ": " << body;
    }
    if (key.high >= key.low) {
      const std::string range = std::to_string(key.low) + " to " + std::to_string(key.high);
      EXPECT_NE(body.find(range), std::string::npos) << tag << " should say " << range << ": " << body;
    } else if (key.form == CtlKeyForm::kNumber) {
      EXPECT_NE(body.find("0 to 255"), std::string::npos) << tag << ": " << body;
    }
    if (key.form == CtlKeyForm::kNumber) {
      EXPECT_NE(body.find("Default: " + key.defaultValue + "."), std::string::npos) << tag << ": " << body;
    } else if (key.form == CtlKeyForm::kText) {
      const std::string shown = key.defaultValue.empty() ? "Default: empty" : "Default: \"" + key.defaultValue + "\"";
      EXPECT_NE(body.find(shown), std::string::npos) << tag << " should say " << shown << ": " << body;
    }
  }
  for (const auto& [tag, body] : documented) EXPECT_TRUE(known.contains(tag)) << "the reader does not know " << tag;
}

TEST(ManualPages, TheProgramPageListsTheOptionsEnvironmentAndErrorlevelsOfTheHelp) {
  const auto sections = EntriesOf(Page("zyp.1"));
  std::set<std::string> options, environment, errorlevels;
  for (const OptionHelp& o : ProgramOptions()) options.insert(o.form);
  for (const EnvironmentHelp& e : ProgramEnvironment()) environment.insert(e.name);
  for (const ErrorlevelHelp& e : ProgramErrorlevels()) errorlevels.insert(e.level);
  ASSERT_TRUE(sections.contains("OPTIONS"));
  ASSERT_TRUE(sections.contains("ENVIRONMENT"));
  ASSERT_TRUE(sections.contains("EXIT STATUS"));
  EXPECT_EQ(Tags(sections.at("OPTIONS")), options);
  EXPECT_EQ(Tags(sections.at("ENVIRONMENT")), environment);
  EXPECT_EQ(Tags(sections.at("EXIT STATUS")), errorlevels);
  // Each way a BBS starts the door has an example.
  ASSERT_TRUE(sections.contains("EXAMPLES"));
  const std::string page = Page("zyp.1");
  const std::string examples = page.substr(page.find(".SH EXAMPLES"));
  for (const char* use : {"ZYP_LINE=telnet:", "ZYP_COM1=/dev/", "\\-L", "ZYP_CONSOLE=none", "ZYP_DRIVE_"}) {
    EXPECT_NE(examples.find(use), std::string::npos) << use;
  }
}

}  // namespace
}  // namespace zyp

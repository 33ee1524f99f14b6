// Strict numbers for the options of the tracker and every tool, and the option
// table they are read through.
#include <getopt.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/CommandLine.h"

namespace {

// Both ends of 2..9999 count as inside, so 2 passes while 1 and 10000 fail. The leading space and
// plus sign that strtoll would accept are refused, and a number too large for the type gives no
// value, not a clamped one.
TEST(CommandLine, IntegersAreTheWholeTextWithinTheirRange) {
  const struct {
    const char* text;
    std::optional<long long> value;
  } cases[] = {
      {"150", 150},          {"2", 2},
      {"9999", 9999},        {"-3", std::nullopt},
      {"1", std::nullopt},   {"10000", std::nullopt},
      {"2x", std::nullopt},  {" 5", std::nullopt},
      {"+5", std::nullopt},  {"", std::nullopt},
      {"5.0", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text, 2, 9999), c.value) << c.text;
  // A minus sign is legal in itself: "-3" fails in the table above only because it lies below 2.
  EXPECT_EQ(ParseInteger("-3", -5, 5), -3);
}

// 1e400 overflows a double to infinity, so it is refused just as "inf" is. Hexadecimal is refused
// too, though strtod would read it.
TEST(CommandLine, RealsAreFiniteAndWithinTheirRange) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"2.5", 2.5},          {"1e2", 100},           {"0", 0},
      {"360", 360},          {"361", std::nullopt},  {"1e400", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt},  {"2.5deg", std::nullopt},
      {"", std::nullopt},    {"0x10", std::nullopt}, {"-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseReal(c.text, 0, 360), c.value) << c.text;
}

TEST(CommandLine, ListsHoldExactlyTheirCount) {
  EXPECT_EQ(ParseReals("1500,1500,312,248", 4), (std::vector<double>{1500, 1500, 312, 248}));
  EXPECT_EQ(ParseReals("-10.5,2", 2), (std::vector<double>{-10.5, 2}));
  for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,,3,4", "1,2,3,4,", "1;2;3;4", "1,2,3,1e400"})
    EXPECT_EQ(ParseReals(bad, 4), std::nullopt) << bad;
  EXPECT_EQ(ParseIntegers("640,360", 2, 0, 100000), (std::vector<long long>{640, 360}));
  for (const char* bad : {"640", "640,360,1", "640,", ",360", "640,-1", "640,100001", "640,3.5", "640;360"})
    EXPECT_EQ(ParseIntegers(bad, 2, 0, 100000), std::nullopt) << bad;
  // Empty fields are kept: "10,2," gives three fields and empty text gives one, so a stray comma
  // changes the count instead of vanishing.
  EXPECT_EQ(CommaFields("10,2,"), (std::vector<std::string_view>{"10", "2", ""}));
  EXPECT_EQ(CommaFields(""), (std::vector<std::string_view>{""}));
}

// A small program's table: a valued option with a short form, a switch, a
// hidden one, a switch that ends the reading and a hidden short form of it.
struct Values {
  std::string out;
  int frames = 0;
  bool quiet = false;
  bool help = false;
};

// A row holds the long name, the short letter or 0, the value's name or null for a switch, the
// help text or null to stay out of the usage, the action, and whether reading ends there. An
// action returns an empty string on success, otherwise the problem that ReadOptions hands back.
const ProgramOption<Values> kTable[] = {
    {"out", 'o', "DIR", "folder to write",
     [](const std::string& v, Values& into) {
       into.out = v;
       return std::string();
     }},
    {"frames", 0, "N", "number of frames,\n2..9999",
     [](const std::string& v, Values& into) {
       const auto n = ParseInteger(v, 2, 9999);
       if (!n) return "--frames needs 2..9999, not '" + v + "'";
       into.frames = static_cast<int>(*n);
       // The lambda's return type is deduced, so both returns must be std::string; a bare "" here
       // would not compile.
       return std::string();
     }},
    {"a-very-long-switch", 0, nullptr, "overflows the column",
     [](const std::string&, Values& into) {
       into.quiet = true;
       return std::string();
     }},
    {"hidden", 0, nullptr, nullptr, [](const std::string&, Values&) { return std::string(); }},
    {"help", 'h', nullptr, "this text",
     [](const std::string&, Values& into) {
       into.help = true;
       return std::string();
     },
     true},
    {nullptr, 'q', nullptr, nullptr,
     [](const std::string&, Values& into) {
       into.help = true;
       return std::string();
     },
     true},
};

// Help starts at column 16 but at least two spaces after the label. "  --frames N" is 12
// characters and gets four spaces; "  -o, --out DIR" is 15, so its help slips to column 17.
TEST(CommandLine, TheUsageListsEveryShownRowAtTheHelpColumn) {
  EXPECT_EQ(OptionLines(kTable, 16),
            "  -o, --out DIR  folder to write\n"
            "  --frames N    number of frames,\n"
            "                2..9999\n"
            "  --a-very-long-switch  overflows the column\n"
            "  -h, --help    this text\n");
}

struct ReadCase {
  std::vector<std::string> args;
  std::string problem;
  Values expected;
  std::vector<std::string> operands;
};

TEST(CommandLine, OptionsAreReadThroughTheirRows) {
  const ReadCase cases[] = {
      {{"-o", "x", "--frames=20", "a", "--a-very-long-switch"}, "", {"x", 20, true, false}, {"a"}},
      {{"--out", "y", "--hidden", "--", "--frames"}, "", {"y", 0, false, false}, {"--frames"}},
      {{"--frames", "1"}, "--frames needs 2..9999, not '1'", {}, {}},
      {{"--frames"}, "option --frames needs a value", {}, {}},
      {{"-o"}, "option -o needs a value", {}, {}},
      {{"--bogus=3"}, "unknown option: --bogus", {}, {}},
      {{"-x"}, "unknown option: -x", {}, {}},
      // What follows an ending option is not read.
      {{"-h", "--bogus", "--frames", "1"}, "", {"", 0, false, true}, {}},
      {{"-q", "--bogus"}, "", {"", 0, false, true}, {}},
      {{"--q"}, "unknown option: --q", {}, {}},
  };
  for (const ReadCase& c : cases) {
    std::vector<std::string> words{"tool"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    // These pointers lead into the strings of words, which must not grow or be changed while argv
    // is in use. The closing null is not counted in argc, as in main.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Values read;
    const std::string problem = ReadOptions(static_cast<int>(words.size()), argv.data(), kTable, read);
    const std::string name = c.args.front();
    EXPECT_EQ(problem, c.problem) << name;
    if (!c.problem.empty()) continue;
    EXPECT_EQ(read.out, c.expected.out) << name;
    EXPECT_EQ(read.frames, c.expected.frames) << name;
    EXPECT_EQ(read.quiet, c.expected.quiet) << name;
    EXPECT_EQ(read.help, c.expected.help) << name;
    // An ending option stops the reading early, so what is left in argv is no list of operands.
    if (c.expected.help) continue;
    // Operands are moved behind the options, and optind is left at the first of them. In the first
    // case "a" ends up at index 5, after "--a-very-long-switch"; the end stops one short to drop
    // the null.
    EXPECT_EQ(std::vector<std::string>(argv.begin() + optind, argv.end() - 1), c.operands) << name;
  }
}

}  // namespace

#pragma once
// Option values and usage errors shared by the tracker and the command-line tools. Numbers are
// read strictly: the whole value is the number, in decimal, within the range
// the option states, so "2x", "1e400", "nan", " 5" or "" are refused, never
// cut short, saturated or wrapped.
//
//   ParseInteger("150", 2, 9999)           150
//   ParseInteger("2x", 2, 9999)            refused
//   ParseReal("2.5", 0, 360)               2.5
//   ParseReal("1e400", 0, 360)             refused (beyond any double)
//   ParseReals("1500,1500,312,248", 4)     {1500, 1500, 312, 248}
//   ParseIntegers("640,360", 2, 0, 100000) {640, 360}
//   CommaFields("10,2,")                   {"10", "2", ""}
//
// A bad argument ends a tool with exit code 2 after "tool: what is wrong" and
// the usage text (or a hint to --help) on standard error.
//
// Each program writes its options once, in a table of ProgramOption: the usage
// lines, getopt's table and what each option does all come from it. A row
//
//   {"frames", 'n', "N", "number of frames, 2..9999\n(default: 150)", TakeFrames}
//
// reads -n N, --frames N and --frames=N through TakeFrames, and OptionLines at
// help column 16 lists it as
//
//   "  -n, --frames N  number of frames, 2..9999"
//   "                (default: 150)"
//
// (an entry that comes within two spaces of the column is followed by two
// spaces instead).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kExitUsage = 2;

std::optional<long long> ParseInteger(std::string_view text, long long low, long long high);
std::optional<double> ParseReal(std::string_view text, double low, double high);
// The comma-separated fields of text, empty ones included; one field when there is no comma.
std::vector<std::string_view> CommaFields(std::string_view text);
// Exactly count comma-separated finite reals.
std::optional<std::vector<double>> ParseReals(std::string_view text, size_t count);
// Exactly count comma-separated integers, each within low..high.
std::optional<std::vector<long long>> ParseIntegers(std::string_view text, size_t count, long long low, long long high);

// "tool: message" and then after (a usage text or a hint) on standard error; returns kExitUsage.
int UsageError(const char* tool, const std::string& message, const std::string& after = "");

// What getopt_long's ':' (value missing) or '?' (unknown option) means, for a
// run with opterr = 0 and ':' leading the short options.
std::string OptionProblem(int code, char** argv);

// One row of a program's option table. take fills the program's values from
// the option's value ("" for a switch) and returns "" when it took it, else
// what is wrong with it. Reading stops after an option that ends it (--help,
// --version): what follows is not looked at.
template <class Values>
struct ProgramOption {
  const char* name;   // long form, without "--"; nullptr for a short form alone
  char letter;        // short form, or 0
  const char* value;  // placeholder in the usage; nullptr for a switch
  const char* help;   // nullptr: not listed; every '\n' continues at the help column
  std::string (*take)(const std::string& value, Values& into);
  bool ends = false;
};

// What the usage and getopt need of a row.
struct OptionText {
  const char* name;
  char letter;
  const char* value;
  const char* help;
  bool ends;
};

// The usage lines of the listed options, their help from helpColumn on.
std::string OptionLines(const std::vector<OptionText>& options, size_t helpColumn);
// Reads argv's options from the start with getopt_long, calling take with an
// option's row and value; returns "" or what is wrong (an unknown option, a
// value missing, or take's answer). optind is left at the first operand.
std::string ReadOptions(int argc, char** argv, const std::vector<OptionText>& options,
                        const std::function<std::string(size_t row, const std::string& value)>& take);

template <class Values, size_t N>
std::vector<OptionText> OptionTexts(const ProgramOption<Values> (&table)[N]) {
  std::vector<OptionText> texts;
  for (const ProgramOption<Values>& o : table) texts.push_back({o.name, o.letter, o.value, o.help, o.ends});
  return texts;
}

template <class Values, size_t N>
std::string OptionLines(const ProgramOption<Values> (&table)[N], size_t helpColumn) {
  return OptionLines(OptionTexts(table), helpColumn);
}

template <class Values, size_t N>
std::string ReadOptions(int argc, char** argv, const ProgramOption<Values> (&table)[N], Values& into) {
  return ReadOptions(argc, argv, OptionTexts(table),
                     [&](size_t row, const std::string& value) { return table[row].take(value, into); });
}

// Which of standard input, output and error were closed when the program
// started (looked at before any other initialiser of a program that calls
// this). Each closed one is opened on /dev/null, so that no descriptor the
// program opens later takes its number (printing would then write into that
// file or event); a tool that writes its result to standard output refuses to
// run when that was closed.
struct ClosedStreams {
  bool in = false, out = false, err = false;
};
ClosedStreams FillClosedStandardStreams();

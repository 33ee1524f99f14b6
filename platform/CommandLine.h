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

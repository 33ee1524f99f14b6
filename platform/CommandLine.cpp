/*
 * Turns command-line text into checked values, drives getopt_long from an option table, and fills
 * closed standard streams with /dev/null. The list parsers split with CommaFields and pass each
 * field to a single-value parser, so one bad field refuses the whole list. ReadOptions builds
 * getopt's tables from the rows, hands each option to take and leaves getopt's own errors to
 * OptionProblem. The streams are checked once before main, and closedAtStart keeps that result for
 * the later call.
 */
#include "platform/CommandLine.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

std::optional<long long> ParseInteger(std::string_view text, long long low, long long high) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  // An overflowing number is reported only through ec and leaves value at 0, which the range test
  // alone could let pass.
  if (text.empty() || ec != std::errc() || at != end || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<double> ParseReal(std::string_view text, double low, double high) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan"; a NaN compares false with both bounds, so only isfinite
  // refuses it.
  if (text.empty() || ec != std::errc() || at != end || !std::isfinite(value) || value < low || value > high)
    return std::nullopt;
  return value;
}

std::vector<std::string_view> CommaFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t comma = text.find(',');
    // Without a comma the count is npos and the field is the rest; after "10,2," that rest is
    // empty and still counts as a field.
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

std::optional<std::vector<double>> ParseReals(std::string_view text, size_t count) {
  std::vector<double> values;
  for (std::string_view field : CommaFields(text)) {
    const auto value = ParseReal(field, -HUGE_VAL, HUGE_VAL);
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  if (values.size() != count) return std::nullopt;
  return values;
}

std::optional<std::vector<long long>> ParseIntegers(std::string_view text, size_t count, long long low,
                                                    long long high) {
  const std::vector<std::string_view> fields = CommaFields(text);
  if (fields.size() != count) return std::nullopt;
  std::vector<long long> values;
  for (std::string_view field : fields) {
    const auto value = ParseInteger(field, low, high);
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

int UsageError(const char* tool, const std::string& message, const std::string& after) {
  if (!message.empty()) std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  std::fputs(after.c_str(), stderr);
  return kExitUsage;
}

std::string OptionProblem(int code, char** argv) {
  // A long option is named as written (without "=value"); a short one by its letter.
  const std::string written = argv[optind - 1];
  // optopt is 0 for an unknown long option, but holds the row's code when a long one lacks its
  // value; that code may be no letter, so the dashes are tested first.
  const std::string option = written.rfind("--", 0) == 0 || optopt == 0 ? written.substr(0, written.find('='))
                                                                        : std::string("-") + static_cast<char>(optopt);
  return code == ':' ? "option " + option + " needs a value" : "unknown option: " + option;
}

std::string OptionLines(const std::vector<OptionText>& options, size_t helpColumn) {
  std::string text;
  for (const OptionText& o : options) {
    if (!o.help) continue;
    std::string line = "  ";
    if (o.letter) line += std::string("-") + o.letter + ", ";
    line += std::string("--") + o.name + (o.value ? std::string(" ") + o.value : "");
    // At column 16, "  -q, --quiet" (13 characters) gets 3 spaces. The test also keeps the
    // unsigned subtraction from wrapping.
    line += line.size() + 2 > helpColumn ? std::string(2, ' ') : std::string(helpColumn - line.size(), ' ');
    for (const char* help = o.help; *help; ++help) {
      line += *help;
      if (*help == '\n') line += std::string(helpColumn, ' ');
    }
    text += line + "\n";
  }
  return text;
}

std::string ReadOptions(int argc, char** argv, const std::vector<OptionText>& options,
                        const std::function<std::string(size_t row, const std::string& value)>& take) {
  // A row's getopt code is its letter, or 256 + its index for a long form alone.
  auto code = [&](size_t row) { return options[row].letter ? options[row].letter : 256 + static_cast<int>(row); };
  std::vector<option> table;
  // The leading colon makes getopt return ':' for a missing value, distinct from '?' for an
  // unknown option.
  std::string shortOptions = ":";
  for (size_t i = 0; i < options.size(); ++i) {
    const OptionText& o = options[i];
    if (o.name) table.push_back({o.name, o.value ? required_argument : no_argument, nullptr, code(i)});
    if (o.letter) shortOptions += std::string(1, o.letter) + (o.value ? ":" : "");
  }
  // getopt_long takes no row count; it stops at this zero row.
  table.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;
  optind = 0;  // glibc: start afresh, so that a process may read more than one command line
  for (int c; (c = getopt_long(argc, argv, shortOptions.c_str(), table.data(), nullptr)) != -1;) {
    size_t row = 0;
    while (row < options.size() && c != code(row)) ++row;
    // No matching row means getopt returned '?' or ':'.
    if (row == options.size()) return OptionProblem(c, argv);
    std::string problem = take(row, optarg ? optarg : "");
    if (!problem.empty() || options[row].ends) return problem;
  }
  return "";
}

namespace {

// Its defaults are constants, so it is set up before any code runs and no later initialiser wipes
// what the early constructor stored.
ClosedStreams closedAtStart;

ClosedStreams FillClosed() {
  ClosedStreams closed;
  bool* flags[] = {&closed.in, &closed.out, &closed.err};
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF means closed; any other failure leaves the descriptor alone.
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    *flags[fd] = true;
    // The lowest free number is fd itself: the lower ones are open.
    const int null = ::open("/dev/null", O_RDWR);
    // Another number means fd was taken in the meantime, so the spare is closed.
    if (null >= 0 && null != fd) ::close(null);
  }
  return closed;
}

// Before any other initialiser of the program: the process-wide events open
// descriptors of their own before main begins.
__attribute__((constructor(101))) void FillClosedFirst() { closedAtStart = FillClosed(); }

}  // namespace

ClosedStreams FillClosedStandardStreams() {
  // Streams filled at the start look open by now, so the earlier result is merged in; this pass
  // adds those closed since.
  const ClosedStreams now = FillClosed();
  return {closedAtStart.in || now.in, closedAtStart.out || now.out, closedAtStart.err || now.err};
}

#include "tools/track/OverwriteCheck.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

// Whether both names reach one existing file.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The input that the pattern's file for some number is, or empty: every run of
// digits in an input's name is tried as that number.
std::string FrameOfPattern(const std::vector<std::string>& inputs, const std::string& pattern) {
  for (const std::string& input : inputs) {
    const std::string name = std::filesystem::path(input).filename().string();
    for (size_t at = 0; at < name.size();) {
      if (!std::isdigit(static_cast<unsigned char>(name[at]))) {
        ++at;
        continue;
      }
      const size_t end = name.find_first_not_of("0123456789", at);
      const std::string digits = name.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? name.size() : end;
      if (digits.size() > 9) continue;
      char file[4096];
      // The pattern holds one %d-style conversion and no other (AnnotatedVideo::KnownType).
      std::snprintf(file, sizeof file, pattern.c_str(), std::stoi(digits));
      if (SameFile(file, input)) return input;
    }
  }
  return "";
}

}  // namespace

std::string OverwrittenInput(const std::vector<std::string>& inputs, const std::string& csv,
                             const std::string& annotate) {
  const bool pattern = annotate.find('%') != std::string::npos;
  for (const auto& [option, output] : {std::pair{"--out", csv}, std::pair{"--annotate", pattern ? "" : annotate}}) {
    if (output.empty()) continue;
    for (const std::string& input : inputs) {
      if (!SameFile(output, input)) continue;
      std::string problem = "the output " + output;
      return problem.append(" of ").append(option).append(" is the input ").append(input);
    }
  }
  std::error_code ec, ec2;
  if (!csv.empty() && !annotate.empty() && !pattern &&
      std::filesystem::weakly_canonical(csv, ec) == std::filesystem::weakly_canonical(annotate, ec2))
    return "--out and --annotate name the same file " + csv;
  if (pattern) {
    if (const std::string input = FrameOfPattern(inputs, annotate); !input.empty())
      return "the annotated frames " + annotate + " would overwrite the input " + input;
  }
  return "";
}

#include "app/WalkOption.h"

#include <charconv>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWalkDegreesLimit = 359;

bool WholeNumber(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && at == end && !text.empty();
}

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

bool ParseWalkOption(const std::string& text, WalkOption& walk, std::string& error) {
  const std::vector<std::string> fields = Fields(text);
  WalkOption parsed;
  parsed.wanted = true;
  if (fields.size() < 2 || fields.size() > 3 || !WholeNumber(fields[0], parsed.azimuth) ||
      !WholeNumber(fields[1], parsed.elevation)) {
    error = "--walk wants AZ,EL[,N] in whole degrees, e.g. 10,2,9; got '" + text + "'";
    return false;
  }
  // The window's own limits: beyond them the head's counts leave their range.
  if (std::abs(parsed.azimuth) > kWalkDegreesLimit || std::abs(parsed.elevation) > kWalkDegreesLimit) {
    error = "--walk: azimuth and elevation are whole degrees within -359..359; got '" + text + "'";
    return false;
  }
  if (fields.size() == 3) {
    const bool offered = WholeNumber(fields[2], parsed.points) &&
                         (parsed.points == 9 || parsed.points == 25 || parsed.points == 36 || parsed.points == 49);
    if (!offered) {
      error = "--walk: the number of grid points is 9, 25, 36 or 49; got '" + fields[2] + "'";
      return false;
    }
  }
  walk = parsed;
  return true;
}

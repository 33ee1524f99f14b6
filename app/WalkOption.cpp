/*
 * Parses the value of --walk in three stages: its form, the range of the angles, then the number
 * of grid points. The first stage that fails sets a message quoting the input and ends the parse.
 * The result is assigned only after all stages pass, so a rejected value leaves the caller's
 * option unchanged.
 */
#include "app/WalkOption.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "calibration/WalkLimits.h"
#include "platform/CommandLine.h"

namespace {

std::optional<int> WholeNumber(std::string_view text) {
  // The bounds are those of int, so the cast below loses nothing.
  const auto value = ParseInteger(text, INT_MIN, INT_MAX);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

// "9, 25, 36 or 49".
std::string GridCountsText() {
  // Built from the table the check searches, so the message and the accepted counts cannot drift
  // apart.
  std::string text;
  const size_t n = std::size(kGridPointCounts);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) text += i + 1 == n ? " or " : ", ";
    text += std::to_string(kGridPointCounts[i]);
  }
  return text;
}

}  // namespace

bool ParseWalkOption(const std::string& text, WalkOption& walk, std::string& error) {
  const std::vector<std::string_view> fields = CommaFields(text);
  // The field count is tested before indexing; a lone "10" leaves both angles empty and fails with
  // the message on the form.
  const auto azimuth = fields.size() >= 2 ? WholeNumber(fields[0]) : std::nullopt;
  const auto elevation = fields.size() >= 2 ? WholeNumber(fields[1]) : std::nullopt;
  if (fields.size() > 3 || !azimuth || !elevation) {
    error = "--walk wants AZ,EL[,N] in whole degrees, e.g. 10,2,9; got '" + text + "'";
    return false;
  }
  // Taken out once checked: GCC cannot follow the optionals' check through the branches below.
  const int az = azimuth.value_or(0), el = elevation.value_or(0);
  // The limit itself is still accepted, on both sides.
  const auto outside = [](int degrees) { return degrees < -kWalkAngleLimit || degrees > kWalkAngleLimit; };
  if (outside(az) || outside(el)) {
    error = "--walk: azimuth and elevation are whole degrees within -" + std::to_string(kWalkAngleLimit) + ".." +
            std::to_string(kWalkAngleLimit) + "; got '" + text + "'";
    return false;
  }
  // The default count stands when the third field is left out, as in "-90,5".
  WalkOption parsed{true, az, el, kDefaultGridPointCount};
  if (fields.size() == 3) {
    const auto points = WholeNumber(fields[2]);
    // The empty result is ruled out first, because the search dereferences it.
    if (!points ||
        std::find(std::begin(kGridPointCounts), std::end(kGridPointCounts), *points) == std::end(kGridPointCounts)) {
      error = "--walk: the number of grid points is " + GridCountsText() + "; got '" + std::string(fields[2]) + "'";
      return false;
    }
    parsed.points = *points;
  }
  walk = parsed;
  return true;
}

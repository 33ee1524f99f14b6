/*
 * Turns scenario text into steps sorted by time. Each line loses its comment and is split into
 * words; a table gives the number of arguments the command takes, the words become integers, and a
 * range check comes last, so code that uses a parsed step can index its values by position without
 * testing their count. Parsing stops at the first bad line; the steps read before it stay in the
 * caller's vector, not yet sorted.
 */
#include "tools/headsim/Scenario.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <sstream>

namespace {

struct VerbSpec {
  ScenarioVerb verb;
  int arguments;
};

const std::map<std::string, VerbSpec> kVerbs = {
    {"start", {ScenarioVerb::Start, 0}},   {"stop", {ScenarioVerb::Stop, 0}},     {"target", {ScenarioVerb::Target, 2}},
    {"rates", {ScenarioVerb::Rates, 2}},   {"grow", {ScenarioVerb::Grow, 0}},     {"shrink", {ScenarioVerb::Shrink, 0}},
    {"lock", {ScenarioVerb::Lock, 1}},     {"mode", {ScenarioVerb::Mode, 1}},     {"zoom", {ScenarioVerb::Zoom, 2}},
    {"camera", {ScenarioVerb::Camera, 1}}, {"report", {ScenarioVerb::Report, 0}}, {"drop", {ScenarioVerb::Drop, 1}},
    {"close", {ScenarioVerb::Close, 0}},   {"aim", {ScenarioVerb::Aim, 2}},
};

// Argument counts by the word after "expect". That verb is missing from kVerbs because its count
// depends on this second word.
const std::map<std::string, int> kExpectArguments = {
    {"status", 1}, {"offset", 3}, {"half", 2}, {"reports", 1}, {"fresh", 1}};

// The whole word must be a number: "12ms" fails because parsing ends before the word does, and a
// number too large for int fails through ec. A minus sign is accepted, a plus sign is not.
bool ToInt(const std::string& word, int& value) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size();
}

// Reads v by index, so it must run after the argument count has been checked. Sets why only when
// it returns false.
bool InRange(const ScenarioStep& s, std::string& why) {
  auto need = [&](bool ok, const char* text) {
    if (!ok) why = text;
    return ok;
  };
  const std::vector<int>& v = s.values;
  switch (s.verb) {
    case ScenarioVerb::Target:
    case ScenarioVerb::Aim:
    case ScenarioVerb::Rates:
      // Values are still int here, so "target 40000 0" is refused instead of going out on the bus
      // as -25536.
      return need(v[0] >= -32768 && v[0] <= 32767 && v[1] >= -32768 && v[1] <= 32767, "values must fit 16 bits");
    case ScenarioVerb::Lock:
      return need(v[0] == 0 || v[0] == 1, "lock takes on or off");
    case ScenarioVerb::Mode:
      return need(v[0] >= 0 && v[0] <= 3, "mode takes 0..3");
    case ScenarioVerb::Zoom:
      return need((v[0] == 1 || v[0] == 2) && v[1] >= 0 && v[1] <= 65535, "zoom takes camera 1 or 2 and 0..65535");
    case ScenarioVerb::Camera:
      return need(v[0] == 1 || v[0] == 2, "camera takes 1 or 2");
    case ScenarioVerb::Drop:
      return need(v[0] > 0, "drop takes a positive duration");
    default:
      return true;
  }
}

}  // namespace

int StatusCode(const std::string& name) {
  static const std::map<std::string, int> codes = {{"idle", 0}, {"tracking", 1}, {"lost", 2}, {"stopped", 3}};
  auto it = codes.find(name);
  return it == codes.end() ? -1 : it->second;
}

bool ParseScenario(const std::string& text, std::vector<ScenarioStep>& steps, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    // Without a '#', find returns npos and substr keeps the whole line. Blank and comment lines
    // still advance number, so messages match the source.
    raw = raw.substr(0, raw.find('#'));
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "line ";
      error.append(std::to_string(number)).append(": ").append(why).append(": ").append(raw);
      return false;
    };
    ScenarioStep step;
    step.line = number;
    if (!ToInt(w[0], step.timeMs) || step.timeMs < 0) return fail("a time in milliseconds must come first");
    if (w.size() < 2) return fail("a command must follow the time");
    size_t first = 2;
    int arguments = 0;
    if (w[1] == "expect") {
      step.verb = ScenarioVerb::Expect;
      if (w.size() < 3 || !kExpectArguments.count(w[2]))
        return fail("expect takes status, offset, half, reports or fresh");
      step.what = w[2];
      arguments = kExpectArguments.at(w[2]);
      first = 3;
    } else {
      auto it = kVerbs.find(w[1]);
      if (it == kVerbs.end()) return fail("unknown command '" + w[1] + "'");
      step.verb = it->second.verb;
      arguments = it->second.arguments;
    }
    // first is the index of the first argument: "6000 expect offset -10 -10 3" has 6 words and
    // first = 3, leaving 3. The size checks above ensure w.size() >= first, so the unsigned
    // subtraction cannot wrap.
    if (w.size() - first != static_cast<size_t>(arguments))
      return fail("'" + w[first - 1] + "' takes " + std::to_string(arguments) + " argument(s)");
    for (size_t i = first; i < w.size(); ++i) {
      int value = 0;
      // what is empty for every verb but expect, so only "expect status" reads state names, and it
      // takes no numbers. Lock takes on and off, or 1 and 0 through ToInt.
      if (step.what == "status") {
        value = StatusCode(w[i]);
      } else if (step.verb == ScenarioVerb::Lock && (w[i] == "on" || w[i] == "off")) {
        value = w[i] == "on";
      } else if (!ToInt(w[i], value)) {
        return fail("'" + w[i] + "' is not a whole number");
      }
      if (step.what == "status" && value < 0) return fail("unknown state '" + w[i] + "'");
      step.values.push_back(value);
    }
    std::string why;
    if (!InRange(step, why)) return fail(why);
    steps.push_back(step);
  }
  // Stable, so steps with equal times keep the order in which they were written.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const ScenarioStep& a, const ScenarioStep& b) { return a.timeMs < b.timeMs; });
  return true;
}

/*
 * Turns scenario steps into bus frames and judges expectations against the last track report. The
 * button commands share one state byte: each changes its own bits and sends the whole byte, so
 * tracking stays on while the lock or mode changes. Values are indexed by position, which relies
 * on the parser having checked their count.
 */
#include "tools/headsim/ScenarioRun.h"

#include <cstdio>
#include <cstdlib>

std::vector<CanFrame> RemoteSource::FramesOf(const ScenarioStep& s) {
  const std::vector<int>& v = s.values;
  switch (s.verb) {
    case ScenarioVerb::Start:
      buttons_ |= 0x80;
      return {BusFrame(kButtons, {buttons_})};
    case ScenarioVerb::Stop:
      buttons_ &= ~0x80;
      return {BusFrame(kButtons, {buttons_})};
    case ScenarioVerb::Lock:
      buttons_ = static_cast<uint8_t>(v[0] ? buttons_ | 0x40 : buttons_ & ~0x40);
      return {BusFrame(kButtons, {buttons_})};
    case ScenarioVerb::Mode:
      // Clears bits 3-2 before setting them, so the old mode does not mix in: from 0xC0 (tracking
      // and lock on), mode 2 gives 0xC8.
      buttons_ = static_cast<uint8_t>((buttons_ & ~0x0C) | (v[0] << 2));
      return {BusFrame(kButtons, {buttons_})};
    case ScenarioVerb::Grow:
    case ScenarioVerb::Shrink: {
      // The level is never stored in buttons_, so the second frame releases it: with tracking on,
      // grow sends 0x90, then 0x80.
      const int level = s.verb == ScenarioVerb::Grow ? 0x10 : 0x20;  // one press: level up, then down
      return {BusFrame(kButtons, {buttons_ | level}), BusFrame(kButtons, {buttons_})};
    }
    case ScenarioVerb::Target:
      return {BusFrame16(kTarget, {v[0], v[1]})};
    case ScenarioVerb::Rates:
      return {BusFrame16(kRates, {v[0], v[1]})};
    case ScenarioVerb::Zoom:
      // Position goes low byte first: "zoom 1 4096" sends 01 00 10.
      return {BusFrame(kZoom, {v[0], v[1] & 0xFF, (v[1] >> 8) & 0xFF})};
    case ScenarioVerb::Camera:
      return {BusFrame(kCamera, {v[0]})};
    case ScenarioVerb::Report:
      return {BusFrame(kReport, {0})};
    case ScenarioVerb::Close:
      return {BusFrame(kClose, {})};
    case ScenarioVerb::Aim:  // needs the served view: the simulator sends it
    case ScenarioVerb::Drop:
    case ScenarioVerb::Expect:
      break;
  }
  return {};
}

bool CheckExpectation(const ScenarioStep& s, const TrackReport& last, int reports, long long ageMs) {
  const std::vector<int>& v = s.values;
  bool ok = true;
  char seen[128];
  if (s.what == "status") {
    // A default TrackReport has status 0, the same as idle, so without the count test "expect
    // status idle" could pass before any report came.
    ok = reports > 0 && last.status == v[0];
    std::snprintf(seen, sizeof seen, "status %d", last.status);
  } else if (s.what == "offset") {
    // The tolerance is inclusive and applies to each axis: for -10 -10 3, a column offset of -13
    // passes and -14 fails.
    ok = reports > 0 && std::abs(last.columnOffset - v[0]) <= v[2] && std::abs(last.rowOffset - v[1]) <= v[2];
    std::snprintf(seen, sizeof seen, "offset %d %d", last.columnOffset, last.rowOffset);
  } else if (s.what == "half") {
    ok = reports > 0 && last.halfHeight == v[0] && last.halfWidth == v[1];
    std::snprintf(seen, sizeof seen, "half %d %d", last.halfHeight, last.halfWidth);
  } else if (s.what == "fresh") {
    ok = reports > 0 && ageMs <= v[0];
    std::snprintf(seen, sizeof seen, "the last report %lld ms ago", ageMs);
  } else {
    ok = reports >= v[0];
    std::snprintf(seen, sizeof seen, "%d reports", reports);
  }
  std::printf("headsim: %s line %d at %d ms: expect %s, saw %s\n", ok ? "ok" : "FAILED", s.line, s.timeMs,
              s.what.c_str(), seen);
  return ok;
}

#pragma once
// A scenario for orbivex-headsim: what the remote command source does and
// what the simulator expects to see, one timed command a line. Times are
// milliseconds from the first frame the tracker sends, so a slow start of
// the tracker does not shift the scenario; "#" starts a comment.
//
//   500    start                 tracking on (buttons bit 7)
//   2000   target 400 300        target point, column and row
//   2100   aim 20 28             a target point where the served view shows the
//                                target now, as the bus carries a point (two to
//                                a pixel), moved by these columns and rows
//   2500   rates 10 0            window motion, column and row rate
//   3000   grow                  one press of the grow level (bit 4)
//   3200   shrink                one press of the shrink level (bit 5)
//   3400   lock on               window-size lock (bit 6): on or off
//   3500   mode 2                report mode 0..3 (bits 3-2)
//   4000   zoom 1 4096           camera 1 or 2 reports a zoom position
//   4500   camera 2              select camera 1 or 2
//   5000   report                ask for a track report
//   5500   drop 2000             the bus link vanishes for 2000 ms
//   6000   expect status tracking    the last track report's state:
//                                    idle, tracking, lost or stopped
//   6000   expect offset -10 -10 3   its column and row offsets, +- tolerance
//   6000   expect half 20 20         its half window height and width
//   6000   expect reports 20         at least this many track reports so far
//   6000   expect fresh 500          a track report within the last 500 ms
//   9000   stop                  tracking off
//   10000  close                 ask the tracker to close; the run ends
//                                once it acknowledges

#include <string>
#include <vector>

enum class ScenarioVerb {
  Start,
  Stop,
  Target,
  Aim,
  Rates,
  Grow,
  Shrink,
  Lock,
  Mode,
  Zoom,
  Camera,
  Report,
  Drop,
  Expect,
  Close
};

struct ScenarioStep {
  int timeMs = 0;
  ScenarioVerb verb = ScenarioVerb::Start;
  std::string what;         // Expect: status, offset, half, reports or fresh
  std::vector<int> values;  // arguments in their order; status names as codes
  int line = 0;             // line number in the source, for messages
};

// Parses the whole text; on failure returns false with `error` naming the line.
bool ParseScenario(const std::string& text, std::vector<ScenarioStep>& steps, std::string& error);

// The status code of a track report for a state name (idle 0, tracking 1,
// lost 2, stopped 3), or -1.
int StatusCode(const std::string& name);

// orbivex-headsim: plays the pan-tilt head and the remote command source on a
// CAN bus for the tracker, optionally serving the camera's view of a synthetic
// scene, and checks a scenario against the tracker's reports.
#include <fcntl.h>
#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/UniqueFd.h"
#include "tools/headsim/HeadSimulator.h"
#include "tools/headsim/PtyLink.h"

namespace {

// The name handed to UsageError with each complaint about the command line.
constexpr const char* kTool = "orbivex-headsim";

// The whole scenario file, or a message naming it and the reason.
bool ReadScenario(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  // Tested first because opening a directory for reading can succeed, which would hide the real
  // reason. With an error code the test does not throw; a path that cannot be examined falls
  // through to the open below.
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot read the scenario " + path + ": is a directory";
    return false;
  }
  std::ifstream in(path);
  std::stringstream all;
  // An empty file sets the fail bit of the string stream, not of the input, so it passes the check
  // below as an empty scenario.
  if (in) all << in.rdbuf();
  if (!in || in.bad()) {
    error = "cannot read the scenario " + path;
    return false;
  }
  // Appending lets --scenario and -e be mixed and repeated, their lines staying in the order
  // given. The added newline ends a last line that has none, so that the next piece cannot run
  // into it.
  text += all.str() + "\n";
  return true;
}

// The port file is written only once the server runs; a path that cannot take it is refused up front.
bool CanWrite(const std::string& path, std::string& error) {
  // Opening creates a missing file, but without O_TRUNC an existing one keeps its content.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (fd.Valid()) return true;
  error = "cannot write the port file " + path + ": " + std::strerror(errno);
  return false;
}

// What the options fill in: the simulator's settings and the scenario's text.
struct Parsed {
  // Filled by the option handlers, except for the steps, which main adds from the scenario text.
  SimOptions sim;
  // Only collected while the options are read; main parses it in one go afterwards.
  std::string scenario;
  bool help = false;
};

// Bad("--serve needs a port", "x") gives "--serve needs a port, not 'x'".
std::string Bad(const std::string& what, const std::string& value) { return what + ", not '" + value + "'"; }

// Exactly N comma-separated reals that pass good, when it is given.
template <size_t N>
std::optional<std::vector<double>> Reals(const std::string& value, bool (*good)(const std::vector<double>&) = nullptr) {
  auto v = ParseReals(value, N);
  // The predicate runs only on a list that was parsed, so it may index its N values without a size
  // check.
  if (v && good && !good(*v)) return std::nullopt;
  return v;
}

// An entry holds the long name, the short letter or 0, the argument's name or null for a plain
// switch, the help text and a handler. A handler stores its value in Parsed and returns an empty
// string, or returns the complaint and leaves the setting as it was.
const ProgramOption<Parsed> kOptions[] = {
    {"pty", 0, "LINK",
     "create a pseudo-terminal speaking SLCAN and link LINK to it\n(the tracker's CAN_interface = slcan:LINK)",
     [](const std::string& v, Parsed& p) {
       p.sim.ptyLink = v;
       return std::string();
     }},
    {"can", 0, "NAME", "use an existing endpoint: can0, vcan0, slcan:/dev/ttyUSB0",
     [](const std::string& v, Parsed& p) {
       p.sim.canInterface = v;
       return std::string();
     }},
    {"scenario", 0, "FILE", "timed commands and expectations (format: tools/headsim/Scenario.h)",
     [](const std::string& v, Parsed& p) {
       std::string error;
       // The file is read as soon as the option is met, so its text lands among the -e lines at
       // that point.
       return ReadScenario(v, p.scenario, error) ? std::string() : error;
     }},
    {"exec", 'e', "LINE", "one scenario line, e.g. -e \"500 start\"; may repeat",
     [](const std::string& v, Parsed& p) {
       // The newline makes each -e a line of its own, as if it stood in a scenario file.
       p.scenario += v + "\n";
       return std::string();
     }},
    {"log", 0, "FILE", "write every frame sent and received as a candump log",
     [](const std::string& v, Parsed& p) {
       p.sim.logPath = v;
       return std::string();
     }},
    {"slew", 0, "DEG", "head slew rate in degrees per second (default 30)",
     [](const std::string& v, Parsed& p) {
       const auto slew = ParseReal(v, 0, 3600);
       // The range given to ParseReal starts at 0, so zero needs its own refusal: a head with no
       // slew rate could not move.
       if (!slew || *slew <= 0) return Bad("--slew needs a positive number", v);
       // One rate goes to both the head model and the follower's controller, so that the head is
       // equally fast under commands and while following.
       p.sim.slew = p.sim.controller.slew = *slew;
       return std::string();
     }},
    {"start", 0, "AZ,EL", "initial head azimuth and elevation in degrees (default 0,0)",
     [](const std::string& v, Parsed& p) {
       const auto a = Reals<2>(v);
       if (!a) return Bad("--start needs AZ,EL", v);
       p.sim.startAzimuth = (*a)[0], p.sim.startElevation = (*a)[1];
       return std::string();
     }},
    {"serve", 0, "PORT", "serve the camera view as MJPEG on 127.0.0.1:PORT (0: any port)",
     [](const std::string& v, Parsed& p) {
       const auto port = ParseInteger(v, 0, 65535);
       if (!port) return Bad("--serve needs a port", v);
       p.sim.servePort = static_cast<int>(*port);
       return std::string();
     }},
    {"port-file", 0, "FILE", "write the served port into FILE",
     [](const std::string& v, Parsed& p) {
       std::string error;
       // The path is stored only after the trial open, so an unusable one ends the program before
       // anything is simulated.
       if (!CanWrite(v, error)) return error;
       p.sim.portFile = v;
       return std::string();
     }},
    {"camera", 0, "FX,FY,CX,CY", "camera matrix of the served view (default 1500,1500,312,248)",
     [](const std::string& v, Parsed& p) {
       // Only the focal lengths must be positive. The principal point may be anything, even
       // outside the image.
       const auto k = Reals<4>(v, [](const std::vector<double>& k) { return k[0] > 0 && k[1] > 0; });
       if (!k) return Bad("--camera needs FX,FY,CX,CY", v);
       p.sim.camera.fx = (*k)[0], p.sim.camera.fy = (*k)[1], p.sim.camera.cx = (*k)[2], p.sim.camera.cy = (*k)[3];
       return std::string();
     }},
    {"target", 0, "AZ,EL", "world direction where the scene's target starts (default 0,0)",
     [](const std::string& v, Parsed& p) {
       const auto t = Reals<2>(v);
       if (!t) return Bad("--target needs AZ,EL", v);
       p.sim.target.azimuth = (*t)[0], p.sim.target.elevation = (*t)[1];
       return std::string();
     }},
    {"target-size", 0, "DEG", "the target's width in degrees (default 1.2)",
     [](const std::string& v, Parsed& p) {
       const auto size = ParseReal(v, 0, 10);
       if (!size || *size <= 0) return Bad("--target-size needs degrees up to 10", v);
       p.sim.target.size = *size;
       return std::string();
     }},
    {"target-path", 0, "PATH", "still, line, circle, zigzag or random (default still)",
     [](const std::string& v, Parsed& p) {
       // The names must match exactly, in lower case; "Circle" is refused.
       const auto path = ParseTargetPath(v);
       if (!path) return Bad("--target-path needs still, line, circle, zigzag or random", v);
       p.sim.path = *path;
       return std::string();
     }},
    {"target-speed", 0, "DEG", "the target's speed along its path, degrees a second (default 5)",
     [](const std::string& v, Parsed& p) {
       const auto speed = ParseReal(v, 0, 90);
       // Zero is accepted here, unlike for the slew rate: the target then stays at its start
       // whatever its path.
       if (!speed) return Bad("--target-speed needs degrees a second up to 90", v);
       p.sim.targetSpeed = *speed;
       return std::string();
     }},
    {"latency", 0, "MS", "the served view shows the world as it was MS milliseconds ago (default 0)",
     [](const std::string& v, Parsed& p) {
       const auto ms = ParseReal(v, 0, 2000);
       if (!ms) return Bad("--latency needs milliseconds up to 2000", v);
       // The option is in milliseconds and the simulation in seconds: 250 becomes 0.25. SimWorld
       // uses this figure to decide how long old poses are kept.
       p.sim.cameraLatency = *ms / 1000;
       return std::string();
     }},
    {"follow", 0, nullptr, "the head turns to null the tracker's target angles while it tracks",
     [](const std::string&, Parsed& p) {
       p.sim.follow = true;
       return std::string();
     }},
    {"keep-in-view", 0, nullptr, "while the tracker does not track, the head turns back onto the target",
     [](const std::string&, Parsed& p) {
       p.sim.keepInView = true;
       return std::string();
     }},
    {"gains", 0, "KP,KI", "the follower's PI gains, 1/s and 1/s^2 (default 2.5,2)",
     [](const std::string& v, Parsed& p) {
       // Zero gains are allowed, so "2.5,0" leaves the proportional part alone; negative ones are
       // refused.
       const auto g = Reals<2>(v, [](const std::vector<double>& g) { return g[0] >= 0 && g[1] >= 0; });
       if (!g) return Bad("--gains needs KP,KI", v);
       p.sim.controller.kp = (*g)[0], p.sim.controller.ki = (*g)[1];
       return std::string();
     }},
    {"accel", 0, "DEG", "the follower's acceleration limit, degrees/s^2 (default 60)",
     [](const std::string& v, Parsed& p) {
       const auto accel = ParseReal(v, 0, 10000);
       // Zero is refused on its own, as for --slew, since the range passed to ParseReal begins
       // there.
       if (!accel || *accel <= 0) return Bad("--accel needs a positive number", v);
       p.sim.controller.acceleration = *accel;
       return std::string();
     }},
    {"delay", 0, "MS", "bus and servo delay of the follower (default 100)",
     [](const std::string& v, Parsed& p) {
       const auto ms = ParseReal(v, 0, 10000);
       if (!ms) return Bad("--delay needs milliseconds up to 10000", v);
       // Stored in seconds, like the latency: the default of 100 ms is 0.1.
       p.sim.controller.delay = *ms / 1000;
       return std::string();
     }},
    {"centring", 0, "FILE",
     "write per served frame the angle between optical axis and target, and\n"
     "how far the tracker's reported position lies from the true one (CSV)",
     [](const std::string& v, Parsed& p) {
       p.sim.centringPath = v;
       return std::string();
     }},
    {"fps", 0, "RATE", "frames served a second (default 8; 25 or 30 with capture_interval_ms = 0)",
     [](const std::string& v, Parsed& p) {
       const auto fps = ParseReal(v, 0, 100);
       if (!fps || *fps <= 0) return Bad("--fps needs a rate up to 100", v);
       p.sim.fps = *fps;
       return std::string();
     }},
    {"duration", 0, "MS", "end after MS milliseconds (default: after the scenario's close)",
     [](const std::string& v, Parsed& p) {
       // The upper bound of INT_MAX makes the cast to int below lossless.
       const auto ms = ParseInteger(v, 1, INT_MAX);
       if (!ms) return Bad("--duration needs milliseconds", v);
       p.sim.durationMs = static_cast<int>(*ms);
       return std::string();
     }},
    {"help", 0, nullptr, nullptr,
     [](const std::string&, Parsed& p) {
       // Only sets a flag; main prints the text once ReadOptions has returned without a complaint.
       p.help = true;
       return std::string();
     },
     true},
};

// Usage() puts the option lines, made from kOptions, between these two texts, so a new option
// shows up there by itself, while a change to the examples or exit codes must be made by hand.
const char* const kUsageHead = "Usage: orbivex-headsim (--pty LINK | --can NAME) [options]\n";
const char* const kUsageTail =
    "Scenario times count from the tracker's first frame on the bus; the target sets off\n"
    "along its path when the tracker first reports a track.\n"
    "\n"
    "Examples:\n"
    "  orbivex-headsim --pty /tmp/orbivex-can -e \"500 start\" -e \"8000 close\"\n"
    "\n"
    "  orbivex-headsim --pty /tmp/orbivex-can --serve 8090 --log session.log\n"
    "\n"
    "  orbivex-headsim --pty /tmp/orbivex-can --serve 8090 --camera 1500,1636.4,342,278 --follow \\\n"
    "      --target-path circle --target-speed 5 --centring centring.csv --duration 60000\n"
    "\n"
    "Exit code: 0 when every expectation held, 1 when one failed, 2 for bad input or an\n"
    "output file (--log, --centring) that could not be written whole (named with the reason).\n";

// The usage text: each option, then its help from column 22.
std::string Usage() { return kUsageHead + OptionLines(kOptions, 22) + kUsageTail; }

// Returns UsageError's result so that main can report a problem and leave in one statement.
int Fail(const std::string& message) { return UsageError(kTool, message, Usage()); }

}  // namespace

// Works from cheap checks to costly ones: options, stray arguments, the choice of bus, the link's
// path, the scenario. The simulator starts only when all of them pass, and its result becomes the
// exit code.
int main(int argc, char** argv) {
  Parsed p;
  const std::string problem = ReadOptions(argc, argv, kOptions, p);
  if (!problem.empty()) return Fail(problem);
  // Comes before the checks below, so --help works without --pty or --can.
  if (p.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  std::string error;
  // A reference, so the steps that ParseScenario stores in o.steps are part of the settings handed
  // to the simulator.
  SimOptions& o = p.sim;
  // optind is getopt's index of the first argument left over, so it means something only after the
  // options have been read.
  if (optind < argc) return Fail(std::string("unexpected argument '") + argv[optind] + "'");
  // The two tests are equal both when neither option is given and when both are, so one comparison
  // refuses either case.
  if (o.ptyLink.empty() == o.canInterface.empty()) return Fail("give exactly one of --pty and --can");
  if (!o.ptyLink.empty() && !PtyLink::LinkPathFree(o.ptyLink, error))
    return Fail("cannot link " + o.ptyLink + ": " + error);
  // Runs even without --scenario or -e, on an empty text.
  if (!ParseScenario(p.scenario, o.steps, error)) return Fail("scenario " + error);
  return RunHeadSimulator(o);
}

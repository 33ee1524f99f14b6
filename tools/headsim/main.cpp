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
#include <sstream>
#include <string>

#include "platform/UniqueFd.h"
#include "tools/ToolOptions.h"
#include "tools/headsim/HeadSimulator.h"
#include "tools/headsim/PtyLink.h"

namespace {

constexpr const char* kTool = "orbivex-headsim";

const char* const kUsage =
    "Usage: orbivex-headsim (--pty LINK | --can NAME) [options]\n"
    "  --pty LINK          create a pseudo-terminal speaking SLCAN and link LINK to it\n"
    "                      (the tracker's CAN_interface = slcan:LINK)\n"
    "  --can NAME          use an existing endpoint: can0, vcan0, slcan:/dev/ttyUSB0\n"
    "  --scenario FILE     timed commands and expectations (format: tools/headsim/Scenario.h)\n"
    "  -e, --exec LINE     one scenario line, e.g. -e \"500 start\"; may repeat\n"
    "  --log FILE          write every frame sent and received as a candump log\n"
    "  --slew DEG          head slew rate in degrees per second (default 30)\n"
    "  --start AZ,EL       initial head azimuth and elevation in degrees (default 0,0)\n"
    "  --serve PORT        serve the camera view as MJPEG on 127.0.0.1:PORT (0: any port)\n"
    "  --port-file FILE    write the served port into FILE\n"
    "  --camera FX,FY,CX,CY  camera matrix of the served view (default 1500,1500,312,248)\n"
    "  --target AZ,EL      world direction where the scene's target starts (default 0,0)\n"
    "  --target-size DEG   the target's width in degrees (default 1.2)\n"
    "  --target-path PATH  still, line, circle, zigzag or random (default still)\n"
    "  --target-speed DEG  the target's speed along its path, degrees a second (default 5)\n"
    "  --latency MS        the served view shows the world as it was MS milliseconds ago (default 0)\n"
    "  --follow            the head turns to null the tracker's target angles while it tracks\n"
    "  --gains KP,KI       the follower's PI gains, 1/s and 1/s^2 (default 2.5,2)\n"
    "  --accel DEG         the follower's acceleration limit, degrees/s^2 (default 60)\n"
    "  --delay MS          bus and servo delay of the follower (default 100)\n"
    "  --centring FILE     write per served frame the angle between optical axis and target, and\n"
    "                      how far the tracker's reported position lies from the true one (CSV)\n"
    "  --fps RATE          frames served a second (default 8, below the tracker's reading rate)\n"
    "  --duration MS       end after MS milliseconds (default: after the scenario's close)\n"
    "Scenario times count from the tracker's first frame on the bus; the target sets off\n"
    "along its path when the tracker first reports a track.\n"
    "Examples:\n"
    "  orbivex-headsim --pty /tmp/orbivex-can -e \"500 start\" -e \"8000 close\"\n"
    "  orbivex-headsim --pty /tmp/orbivex-can --serve 8090 --log session.log\n"
    "  orbivex-headsim --pty /tmp/orbivex-can --serve 8090 --camera 1500,1636.4,342,278 --follow \\\n"
    "      --target-path circle --target-speed 5 --centring centring.csv --duration 60000\n"
    "Exit code: 0 when every expectation held, 1 when one failed, 2 for bad input or an\n"
    "output file (--log, --centring) that could not be written whole (named with the reason).\n";

int Fail(const std::string& message) { return UsageError(kTool, message, kUsage); }

// The whole scenario file, or a message naming it and the reason.
bool ReadScenario(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot read the scenario " + path + ": is a directory";
    return false;
  }
  std::ifstream in(path);
  std::stringstream all;
  if (in) all << in.rdbuf();
  if (!in || in.bad()) {
    error = "cannot read the scenario " + path;
    return false;
  }
  text += all.str() + "\n";
  return true;
}

// The port file is written only once the server runs; a path that cannot take it is refused up front.
bool CanWrite(const std::string& path, std::string& error) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (fd.Valid()) return true;
  error = "cannot write the port file " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  static const option options[] = {{"pty", required_argument, nullptr, 'p'},
                                   {"can", required_argument, nullptr, 'c'},
                                   {"scenario", required_argument, nullptr, 's'},
                                   {"exec", required_argument, nullptr, 'e'},
                                   {"log", required_argument, nullptr, 'l'},
                                   {"slew", required_argument, nullptr, 'w'},
                                   {"start", required_argument, nullptr, 'a'},
                                   {"serve", required_argument, nullptr, 'v'},
                                   {"port-file", required_argument, nullptr, 'f'},
                                   {"camera", required_argument, nullptr, 'k'},
                                   {"target", required_argument, nullptr, 't'},
                                   {"duration", required_argument, nullptr, 'd'},
                                   {"fps", required_argument, nullptr, 'r'},
                                   {"target-size", required_argument, nullptr, 'z'},
                                   {"target-path", required_argument, nullptr, 'P'},
                                   {"target-speed", required_argument, nullptr, 'S'},
                                   {"latency", required_argument, nullptr, 'L'},
                                   {"follow", no_argument, nullptr, 'F'},
                                   {"gains", required_argument, nullptr, 'g'},
                                   {"accel", required_argument, nullptr, 'A'},
                                   {"delay", required_argument, nullptr, 'D'},
                                   {"centring", required_argument, nullptr, 'C'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
  SimOptions o;
  std::string scenario;
  std::string error;
  for (int c; (c = getopt_long(argc, argv, "e:", options, nullptr)) != -1;) {
    const std::string value = optarg ? optarg : "";
    switch (c) {
      case 'p':
        o.ptyLink = value;
        break;
      case 'c':
        o.canInterface = value;
        break;
      case 's':
        if (!ReadScenario(value, scenario, error)) return Fail(error);
        break;
      case 'e':
        scenario += value + "\n";
        break;
      case 'l':
        o.logPath = value;
        break;
      case 'w': {
        const auto slew = ParseReal(value, 0, 3600);
        if (!slew || *slew <= 0) return Fail("--slew needs a positive number, not '" + value + "'");
        o.slew = *slew;
        o.controller.slew = *slew;
        break;
      }
      case 'a': {
        const auto v = ParseReals(value, 2);
        if (!v) return Fail("--start needs AZ,EL, not '" + value + "'");
        o.startAzimuth = (*v)[0], o.startElevation = (*v)[1];
        break;
      }
      case 'v': {
        const auto port = ParseInteger(value, 0, 65535);
        if (!port) return Fail("--serve needs a port, not '" + value + "'");
        o.servePort = static_cast<int>(*port);
        break;
      }
      case 'f':
        if (!CanWrite(value, error)) return Fail(error);
        o.portFile = value;
        break;
      case 'k': {
        const auto v = ParseReals(value, 4);
        if (!v || (*v)[0] <= 0 || (*v)[1] <= 0) return Fail("--camera needs FX,FY,CX,CY, not '" + value + "'");
        o.camera.fx = (*v)[0], o.camera.fy = (*v)[1], o.camera.cx = (*v)[2], o.camera.cy = (*v)[3];
        break;
      }
      case 't': {
        const auto v = ParseReals(value, 2);
        if (!v) return Fail("--target needs AZ,EL, not '" + value + "'");
        o.target.azimuth = (*v)[0], o.target.elevation = (*v)[1];
        break;
      }
      case 'r': {
        const auto fps = ParseReal(value, 0, 100);
        if (!fps || *fps <= 0) return Fail("--fps needs a rate up to 100, not '" + value + "'");
        o.fps = *fps;
        break;
      }
      case 'd': {
        const auto ms = ParseInteger(value, 1, INT_MAX);
        if (!ms) return Fail("--duration needs milliseconds, not '" + value + "'");
        o.durationMs = static_cast<int>(*ms);
        break;
      }
      case 'z': {
        const auto size = ParseReal(value, 0, 10);
        if (!size || *size <= 0) return Fail("--target-size needs degrees up to 10, not '" + value + "'");
        o.target.size = *size;
        break;
      }
      case 'P': {
        const auto path = ParseTargetPath(value);
        if (!path) return Fail("--target-path needs still, line, circle, zigzag or random, not '" + value + "'");
        o.path = *path;
        break;
      }
      case 'S': {
        const auto speed = ParseReal(value, 0, 90);
        if (!speed) return Fail("--target-speed needs degrees a second up to 90, not '" + value + "'");
        o.targetSpeed = *speed;
        break;
      }
      case 'L': {
        const auto ms = ParseReal(value, 0, 2000);
        if (!ms) return Fail("--latency needs milliseconds up to 2000, not '" + value + "'");
        o.cameraLatency = *ms / 1000;
        break;
      }
      case 'F':
        o.follow = true;
        break;
      case 'g': {
        const auto v = ParseReals(value, 2);
        if (!v || (*v)[0] < 0 || (*v)[1] < 0) return Fail("--gains needs KP,KI, not '" + value + "'");
        o.controller.kp = (*v)[0], o.controller.ki = (*v)[1];
        break;
      }
      case 'A': {
        const auto accel = ParseReal(value, 0, 10000);
        if (!accel || *accel <= 0) return Fail("--accel needs a positive number, not '" + value + "'");
        o.controller.acceleration = *accel;
        break;
      }
      case 'D': {
        const auto ms = ParseReal(value, 0, 10000);
        if (!ms) return Fail("--delay needs milliseconds up to 10000, not '" + value + "'");
        o.controller.delay = *ms / 1000;
        break;
      }
      case 'C':
        o.centringPath = value;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      default:
        return UsageError(kTool, "", kUsage);  // getopt has named the option
    }
  }
  if (optind < argc) return Fail(std::string("unexpected argument '") + argv[optind] + "'");
  if (o.ptyLink.empty() == o.canInterface.empty()) return Fail("give exactly one of --pty and --can");
  if (!o.ptyLink.empty() && !PtyLink::LinkPathFree(o.ptyLink, error))
    return Fail("cannot link " + o.ptyLink + ": " + error);
  if (!ParseScenario(scenario, o.steps, error)) return Fail("scenario " + error);
  return RunHeadSimulator(o);
}

// orbivex-headsim: plays the pan-tilt head and the remote command source on a
// CAN bus for the tracker, optionally serving the camera's view of a synthetic
// scene, and checks a scenario against the tracker's reports.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/headsim/HeadSimulator.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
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
               "  --target AZ,EL      world direction of the scene's target (default 0,0)\n"
               "  --fps RATE          frames served a second (default 8, below the tracker's reading rate)\n"
               "  --duration MS       end after MS milliseconds (default: after the scenario's close)\n"
               "Scenario times count from the tracker's first frame on the bus.\n"
               "Examples:\n"
               "  orbivex-headsim --pty /tmp/orbivex-can -e \"500 start\" -e \"8000 close\"\n"
               "  orbivex-headsim --pty /tmp/orbivex-can --serve 8090 --log session.log\n"
               "Exit code: 0 when every expectation held, 1 when one failed, 2 for bad input.\n");
}

bool ParseList(const char* text, int count, double* values) {
  std::stringstream in(text);
  for (int i = 0; i < count; ++i) {
    if (!(in >> values[i])) return false;
    if (i + 1 < count && in.get() != ',') return false;
  }
  return in.peek() == std::char_traits<char>::eof();
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "orbivex-headsim: %s\n", message.c_str());
  Usage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  static const option options[] = {
      {"pty", required_argument, nullptr, 'p'},      {"can", required_argument, nullptr, 'c'},
      {"scenario", required_argument, nullptr, 's'}, {"exec", required_argument, nullptr, 'e'},
      {"log", required_argument, nullptr, 'l'},       {"slew", required_argument, nullptr, 'w'},
      {"start", required_argument, nullptr, 'a'},    {"serve", required_argument, nullptr, 'v'},
      {"port-file", required_argument, nullptr, 'f'}, {"camera", required_argument, nullptr, 'k'},
      {"target", required_argument, nullptr, 't'},   {"duration", required_argument, nullptr, 'd'},
      {"fps", required_argument, nullptr, 'r'},
      {"help", no_argument, nullptr, 'h'},           {nullptr, 0, nullptr, 0}};
  SimOptions o;
  std::string scenario;
  for (int c; (c = getopt_long(argc, argv, "e:", options, nullptr)) != -1;) {
    double v[4];
    char* end = nullptr;
    switch (c) {
      case 'p': o.ptyLink = optarg; break;
      case 'c': o.canInterface = optarg; break;
      case 's': {
        std::ifstream in(optarg);
        if (!in) return Fail(std::string("cannot read the scenario ") + optarg);
        std::stringstream text;
        text << in.rdbuf();
        scenario += text.str() + "\n";
        break;
      }
      case 'e': scenario += std::string(optarg) + "\n"; break;
      case 'l': o.logPath = optarg; break;
      case 'w':
        o.slew = std::strtod(optarg, &end);
        if (*end || !(o.slew > 0)) return Fail(std::string("--slew needs a positive number, not '") + optarg + "'");
        break;
      case 'a':
        if (!ParseList(optarg, 2, v)) return Fail(std::string("--start needs AZ,EL, not '") + optarg + "'");
        o.startAzimuth = v[0], o.startElevation = v[1];
        break;
      case 'v':
        o.servePort = static_cast<int>(std::strtol(optarg, &end, 10));
        if (*end || o.servePort < 0 || o.servePort > 65535) return Fail(std::string("--serve needs a port, not '") + optarg + "'");
        break;
      case 'f': o.portFile = optarg; break;
      case 'k':
        if (!ParseList(optarg, 4, v) || v[0] <= 0 || v[1] <= 0)
          return Fail(std::string("--camera needs FX,FY,CX,CY, not '") + optarg + "'");
        o.camera.fx = v[0], o.camera.fy = v[1], o.camera.cx = v[2], o.camera.cy = v[3];
        break;
      case 't':
        if (!ParseList(optarg, 2, v)) return Fail(std::string("--target needs AZ,EL, not '") + optarg + "'");
        o.target = {v[0], v[1]};
        break;
      case 'r':
        o.fps = std::strtod(optarg, &end);
        if (*end || !(o.fps > 0 && o.fps <= 100)) return Fail(std::string("--fps needs a rate up to 100, not '") + optarg + "'");
        break;
      case 'd':
        o.durationMs = static_cast<int>(std::strtol(optarg, &end, 10));
        if (*end || o.durationMs <= 0) return Fail(std::string("--duration needs milliseconds, not '") + optarg + "'");
        break;
      case 'h': Usage(stdout); return 0;
      default: Usage(stderr); return 2;
    }
  }
  if (optind < argc) return Fail(std::string("unexpected argument '") + argv[optind] + "'");
  if (o.ptyLink.empty() == o.canInterface.empty()) return Fail("give exactly one of --pty and --can");
  std::string error;
  if (!ParseScenario(scenario, o.steps, error)) return Fail("scenario " + error);
  return RunHeadSimulator(o);
}

// orbivex: the tracker. Without --headless it opens the operator window.
#include <getopt.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/core/utils/logger.hpp>
#include <string>

#include "app/HeadlessMain.h"
#include "app/OrbivexApp.h"
#include "app/StartUp.h"

namespace {

// Qt finds a screen through one of these; without any the window cannot open.
bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

void Usage(FILE* out) {
  std::fprintf(out,
               "Usage: orbivex [--headless [--walk AZ,EL[,N]]] [--params FILE] | --version\n"
               "  Without --headless the operator window opens (needs a display).\n"
               "  --headless      run every module without a window; SIGINT, SIGTERM or a\n"
               "                  remote close request on the bus end the run\n"
               "  --walk AZ,EL[,N]  with --headless: once running, start a calibration walk\n"
               "                  at azimuth AZ and elevation EL (whole degrees) over N grid\n"
               "                  points (9, 25, 36 or 49; default 25), as \"Rotate\" would\n"
               "  --params FILE   parameter file (default: Ini_parameters.par in the\n"
               "                  working directory)\n"
               "  --version       the version of this build\n"
               "  --help          this text\n"
               "Example: orbivex --headless --params Ini_parameters.par\n"
               "         orbivex --headless --walk 10,2,9\n");
}

}  // namespace

int main(int argc, char** argv) {
  // From the first line: a stop request that comes early waits for the run's
  // orderly shutdown, and a closed output pipe fails the write, not the process.
  BlockStopSignals();
  std::signal(SIGPIPE, SIG_IGN);
  static const option options[] = {
      {"headless", no_argument, nullptr, 'H'},   {"params", required_argument, nullptr, 'p'},
      {"walk", required_argument, nullptr, 'w'}, {"version", no_argument, nullptr, 'V'},
      {"help", no_argument, nullptr, 'h'},       {nullptr, 0, nullptr, 0}};
  bool headless = false;
  WalkOption walk;
  std::string error;
  for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    switch (c) {
      case 'H':
        headless = true;
        break;
      case 'p':
        SetParameterFile(optarg);
        break;
      case 'w':
        if (!ParseWalkOption(optarg, walk, error)) {
          std::fprintf(stderr, "orbivex: %s\n", error.c_str());
          Usage(stderr);
          return 2;
        }
        break;
      case 'V':
        std::printf("orbivex %s\n", ORBIVEX_VERSION);
        return 0;
      case 'h':
        Usage(stdout);
        return 0;
      default:
        Usage(stderr);
        return 2;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "orbivex: unexpected argument '%s'\n", argv[optind]);
    Usage(stderr);
    return 2;
  }
  // The source is retried every second; the library's own warnings would bury our message.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  if (walk.wanted && !headless) {
    std::fprintf(stderr, "orbivex: --walk needs --headless (the window has its own \"Rotate\")\n");
    Usage(stderr);
    return 2;
  }
  if (headless) return RunHeadless(walk);
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "orbivex: no display for the operator window (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are "
                 "unset); run with --headless\n");
    return 2;
  }
  // The stop signals stay blocked until the window takes them (CloseOnSignals).
  COrbivexApp app(argc, argv);
  return app.InitInstance();
}

// orbivex: the tracker. Without --headless it opens the operator window.
#include <getopt.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/core/utils/logger.hpp>
#include <optional>
#include <string>

#include "app/HeadlessMain.h"
#include "app/OrbivexApp.h"
#include "app/StartUp.h"
#include "app/WalkOption.h"
#include "platform/CommandLine.h"

namespace {

// Qt finds a screen through one of these; without any the window cannot open.
bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// What the options fill in.
struct RunOptions {
  bool headless = false;
  std::optional<std::string> params;
  WalkOption walk;
  bool version = false;
  bool help = false;
};

const ProgramOption<RunOptions> kOptions[] = {
    {"headless", 0, nullptr,
     "run every module without a window; SIGINT, SIGTERM or a\n"
     "remote close request on the bus end the run",
     [](const std::string&, RunOptions& o) {
       o.headless = true;
       return std::string();
     }},
    {"walk", 0, "AZ,EL[,N]",
     "with --headless: once running, start a calibration walk\n"
     "at azimuth AZ and elevation EL (whole degrees) over N grid\n"
     "points (9, 25, 36 or 49; default 25), as \"Rotate\" would",
     [](const std::string& v, RunOptions& o) {
       std::string error;
       return ParseWalkOption(v, o.walk, error) ? std::string() : error;
     }},
    {"params", 0, "FILE",
     "parameter file (default: Ini_parameters.par in the\n"
     "working directory)",
     [](const std::string& v, RunOptions& o) {
       o.params = v;
       return std::string();
     }},
    {"version", 0, nullptr, "the version of this build",
     [](const std::string&, RunOptions& o) {
       o.version = true;
       return std::string();
     },
     true},
    {"help", 0, nullptr, "this text",
     [](const std::string&, RunOptions& o) {
       o.help = true;
       return std::string();
     },
     true},
};

void Usage(FILE* out) {
  const std::string text =
      "Usage: orbivex [--headless [--walk AZ,EL[,N]]] [--params FILE] | --version\n"
      "Without --headless the operator window opens (needs a display).\n\n" +
      OptionLines(kOptions, 18) +
      "\nExamples:\n"
      "  orbivex --headless --params Ini_parameters.par\n\n"
      "  orbivex --headless --walk 10,2,9\n";
  std::fputs(text.c_str(), out);
}

}  // namespace

int main(int argc, char** argv) {
  // From the first line: a stop request that comes early waits for the run's
  // orderly shutdown, and a closed output pipe fails the write, not the process.
  BlockStopSignals();
  std::signal(SIGPIPE, SIG_IGN);
  RunOptions o;
  const std::string problem = ReadOptions(argc, argv, kOptions, o);
  if (!problem.empty()) {
    std::fprintf(stderr, "orbivex: %s\n", problem.c_str());
    Usage(stderr);
    return 2;
  }
  if (o.version) {
    std::printf("orbivex %s\n", ORBIVEX_VERSION);
    return 0;
  }
  if (o.help) {
    Usage(stdout);
    return 0;
  }
  if (optind < argc) {
    std::fprintf(stderr, "orbivex: unexpected argument '%s'\n", argv[optind]);
    Usage(stderr);
    return 2;
  }
  const std::string parameterFile = o.params.value_or("");
  const bool headless = o.headless;
  const WalkOption& walk = o.walk;
  // The source is retried every second; the library's own warnings would bury our message.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  if (walk.wanted && !headless) {
    std::fprintf(stderr, "orbivex: --walk needs --headless (the window has its own \"Rotate\")\n");
    Usage(stderr);
    return 2;
  }
  if (headless) return RunHeadless(walk, parameterFile);
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "orbivex: no display for the operator window (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are "
                 "unset); run with --headless\n");
    return 2;
  }
  // The stop signals stay blocked until the window takes them (CloseOnSignals).
  COrbivexApp app(argc, argv);
  return app.InitInstance(parameterFile);
}

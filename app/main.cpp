// orbivex: the tracker. Without --headless it opens the operator window.
#include <getopt.h>

#include <cstdio>
#include <cstring>

#include <opencv2/core/utils/logger.hpp>

#include "app/HeadlessMain.h"
#include "app/StartUp.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
               "Usage: orbivex [--headless] [--params FILE]\n"
               "  --headless      run every module without a window; SIGINT, SIGTERM or a\n"
               "                  remote close request on the bus end the run\n"
               "  --params FILE   parameter file (default: Ini_parameters.par in the\n"
               "                  working directory)\n"
               "  --help          this text\n"
               "Example: orbivex --headless --params Ini_parameters.par\n");
}

}  // namespace

int main(int argc, char** argv) {
  static const option options[] = {{"headless", no_argument, nullptr, 'H'},
                                    {"params", required_argument, nullptr, 'p'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  bool headless = false;
  for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    switch (c) {
      case 'H': headless = true; break;
      case 'p': SetParameterFile(optarg); break;
      case 'h': Usage(stdout); return 0;
      default: Usage(stderr); return 2;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "orbivex: unexpected argument '%s'\n", argv[optind]);
    Usage(stderr);
    return 2;
  }
  // The source is retried every second; the library's own warnings would bury our message.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  if (!headless) {
    std::fprintf(stderr, "orbivex: the operator window is not available in this build; run with --headless\n");
    return 2;
  }
  return RunHeadless();
}

// orbivex-parameter-page: writes orbivex-parameters(5) from the key table at
// build time (not installed).
// usage: orbivex-parameter-page VERSION > orbivex-parameters.5
#include <cstdio>
#include <iostream>
#include <string>

#include "settings/ParameterKeys.h"
#include "tools/parampage/ParameterPage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s VERSION > orbivex-parameters.5\n", argv[0]);
    return 2;
  }
  std::string missing;
  if (WriteParameterPage(std::cout, ParameterKeys(), argv[1], missing) != 0) {
    std::fprintf(stderr, "%s: the key %s has no description in tools/parampage/ParameterPage.cpp\n", argv[0],
                 missing.c_str());
    return 1;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}

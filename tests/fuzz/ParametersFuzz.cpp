// Arbitrary bytes as a parameter file: LoadParameters must never crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "settings/ParameterSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "fuzz_params_" + std::to_string(getpid()) + ".par";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ResetParameters();
  LoadParameters(path);
  return 0;
}

// Arbitrary bytes as a parameter file, and now and then a path that is no
// regular file (a folder, a pipe nobody writes, an endless device): the load
// must never crash, block or grow without bound, and must name what it skips.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/ParameterSet.h"
#include "tests/fuzz/ScratchFolder.h"

namespace {

// The first byte picks what stands at the path; the rest is the file's text.
std::string PathFor(const uint8_t* data, size_t size) {
  static const ScratchFolder scratch("fuzz_params");
  static const std::string base = scratch.Path("params");
  ::unlink(base.c_str());
  ::rmdir(base.c_str());
  switch (size > 0 ? data[0] % 8 : 7) {
    case 0:
      ::mkdir(base.c_str(), 0700);
      return base;
    case 1:
      ::mkfifo(base.c_str(), 0600);
      return base;
    case 2:
      ::symlink("/dev/zero", base.c_str());
      return base;
    default: {
      FILE* f = std::fopen(base.c_str(), "wb");
      if (!f) return base;
      if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
      std::fclose(f);
      return base;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = PathFor(data, size);
  ResetParameters();
  std::vector<std::string> problems;
  LoadParameters(path, &problems);
  const bool regular = size == 0 || data[0] % 8 > 2;
  if (!regular && problems.empty()) std::abort();  // a path that is no file must be named
  return 0;
}

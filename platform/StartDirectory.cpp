#include "platform/StartDirectory.h"

#include <filesystem>
#include <system_error>

namespace {

std::string CaptureStartDirectory() {
  std::error_code ec;
  auto path = std::filesystem::current_path(ec);
  return ec ? std::string(".") : path.string();
}

// Initialised during static initialisation, before main and before any thread.
const std::string startDirectory = CaptureStartDirectory();

}  // namespace

const std::string& StartDirectory() { return startDirectory; }

#include "calibration/DataFolders.h"

#include <time.h>

#include <filesystem>
#include <system_error>

#include "calibration/MessageSink.h"

bool EnsureFolder(const std::string& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  if (std::filesystem::create_directory(folder, ec)) return true;
  ShowMessage("Can't create folder.\nPlease control your rights for this.");
  return false;
}

std::string TimeStampedPath(const std::string& folder, const std::string& prefix) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char stamp[32] = "";
  strftime(stamp, sizeof stamp, "%m-%d-%y_%H-%M-%S", &local);
  return "./" + folder + "/" + prefix + stamp + ".txt";
}

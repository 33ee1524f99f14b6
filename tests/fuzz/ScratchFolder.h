#pragma once
// A fuzz target's own scratch folder, so that a run leaves nothing where it was
// started: made unique by the system under TMPDIR, and removed with all it holds
// when the run ends (libFuzzer leaves through exit once its time is up, which
// destroys a function's static). Keep one as a static of the target.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix) {
    std::string name = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) __builtin_trap();
    root_ = name;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string Root() const { return root_.string(); }
  // A path inside the folder.
  std::string Path(const std::string& name) const { return (root_ / name).string(); }

 private:
  std::filesystem::path root_;
};

#pragma once
// A small tmpfs mounted for one test and filled to the last byte, to see what
// a full disk does to our writes. Mounting needs the right to mount (root in
// the test container); without it Mounted() is false and Reason() says why,
// for GTEST_SKIP.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/UniqueFd.h"

class FullDisk {
 public:
  explicit FullDisk(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") != 0)
      reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  }
  ~FullDisk() {
    if (Mounted()) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return reason_.empty(); }
  const std::string& Reason() const { return reason_; }

  // Takes every free block with one file.
  void Fill() {
    UniqueFd fd(::open((dir_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const std::string block(4096, 'x');
    while (::write(fd.Get(), block.data(), block.size()) > 0) {
    }
    while (::write(fd.Get(), block.data(), 1) > 0) {
    }
  }

 private:
  std::filesystem::path dir_;
  std::string reason_;
};

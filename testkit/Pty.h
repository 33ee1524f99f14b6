#pragma once
// The far end of a pseudo-terminal, standing in for a serial CAN adapter or a
// peer on the bus. Reachable through a symbolic link that can be pointed at a
// new pseudo-terminal, as a udev link follows a re-plugged adapter.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/UniqueFd.h"

class Pty {
 public:
  Pty() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
    if (master_.Valid() && ::grantpt(master_.Get()) == 0 && ::unlockpt(master_.Get()) == 0) {
      slave_ = ::ptsname(master_.Get());
    }
  }
  bool Valid() const { return !slave_.empty(); }
  const std::string& SlavePath() const { return slave_; }
  void Close() { master_.Reset(); }

  void Write(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = ::write(master_.Get(), bytes.data(), bytes.size());
  }
  // What arrived until `expected` is complete (its length) or `waitMs` passed.
  std::string Read(size_t expected, int waitMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (buffer_.size() < expected && std::chrono::steady_clock::now() < deadline) {
      pollfd pfd{master_.Get(), POLLIN, 0};
      if (::poll(&pfd, 1, 10) <= 0) continue;
      char chunk[256];
      ssize_t n = ::read(master_.Get(), chunk, sizeof chunk);
      if (n > 0) buffer_.append(chunk, static_cast<size_t>(n));
    }
    std::string out = buffer_.substr(0, std::min(expected, buffer_.size()));
    buffer_.erase(0, out.size());
    return out;
  }

 private:
  UniqueFd master_;
  std::string slave_;
  std::string buffer_;
};

// A link in a fresh directory that names the current pseudo-terminal.
class PtyLink {
 public:
  PtyLink() {
    char pattern[] = "/tmp/orbivex_slcan_XXXXXX";
    dir_ = ::mkdtemp(pattern);
    path_ = dir_ + "/ttyCAN";
  }
  ~PtyLink() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void PointAt(const Pty& pty) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    std::filesystem::create_symlink(pty.SlavePath(), path_);
  }
  // The adapter unplugged: its name is gone too, as a device node goes, so that
  // nothing opens the terminal number it named, which the system gives to the
  // next pseudo-terminal that is opened (another test's, when tests run at once).
  // Unplug before closing the terminal: a tracker that sees it close reopens the
  // name at once, and would find another test's terminal behind it.
  void Unplug() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  std::string Name() const { return "slcan:" + path_; }

 private:
  std::string dir_;
  std::string path_;
};

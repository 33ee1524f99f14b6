#include "tools/headsim/PtyLink.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

bool PtyLink::Open(const std::string& linkPath) {
  master_.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master_.Valid() || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0) return false;
  char name[128];
  if (::ptsname_r(master_.Get(), name, sizeof name) != 0) return false;
  slaveName_ = name;
  slave_.Reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_.Valid()) return false;
  termios tio{};
  if (::tcgetattr(slave_.Get(), &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_.Get(), TCSANOW, &tio);
  }
  linkPath_ = linkPath;
  if (!linkPath_.empty()) {
    ::unlink(linkPath_.c_str());
    if (::symlink(slaveName_.c_str(), linkPath_.c_str()) != 0) {
      std::perror(linkPath_.c_str());
      return false;
    }
  }
  return true;
}

void PtyLink::Close() {
  if (!linkPath_.empty()) ::unlink(linkPath_.c_str());
  linkPath_.clear();
  master_.Reset();
  slave_.Reset();
}

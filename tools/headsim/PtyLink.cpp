/*
 * Creates a pseudo-terminal, keeps its slave open in raw mode and can put a symbolic link to it at
 * a fixed path. Open records the slave's name and, once the link exists, its path; Close compares
 * the two with what stands on disk before it removes anything.
 */
#include "tools/headsim/PtyLink.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool PtyLink::Open(const std::string& linkPath) {
  master_.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master_.Valid() || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0) return false;
  char name[128];
  if (::ptsname_r(master_.Get(), name, sizeof name) != 0) return false;
  slaveName_ = name;
  slave_.Reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_.Valid()) return false;
  termios tio{};
  // Raw mode stops the terminal from echoing the master's bytes back to it and from translating
  // line ends, which would spoil the traffic.
  if (::tcgetattr(slave_.Get(), &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_.Get(), TCSANOW, &tio);
  }
  if (linkPath.empty()) return true;
  // symlink() never replaces: a path taken meanwhile fails here instead of being overwritten.
  std::string why;
  if (::symlink(slaveName_.c_str(), linkPath.c_str()) != 0 &&
      !(errno == EEXIST && LinkPathFree(linkPath, why) && ::symlink(slaveName_.c_str(), linkPath.c_str()) == 0)) {
    // An empty reason means a system call failed, so errno still tells why.
    std::fprintf(stderr, "headsim: cannot link %s: %s\n", linkPath.c_str(),
                 why.empty() ? std::strerror(errno) : why.c_str());
    return false;
  }
  // Stored only after the link was made, so Close leaves a path alone when Open failed on it.
  linkPath_ = linkPath;
  return true;
}

bool PtyLink::LinkPathFree(const std::string& path, std::string& why) {
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report a dangling link as nothing
  // there.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  std::string target(PATH_MAX, '\0');
  // readlink writes no terminating zero, so its count sets the length. Anything but a link gets -1
  // and ends as an empty target.
  const ssize_t n = S_ISLNK(st.st_mode) ? ::readlink(path.c_str(), target.data(), target.size()) : -1;
  target.resize(n > 0 ? static_cast<size_t>(n) : 0);
  struct stat pts {};
  // Left by a simulator that was killed: its terminal is gone, so no one can be using the link.
  if (target.rfind("/dev/pts/", 0) == 0 && ::stat(target.c_str(), &pts) != 0 && errno == ENOENT) {
    ::unlink(path.c_str());
    return true;
  }
  why = target.empty()
            ? "something else stands there; remove it or choose another path"
            : "it is a link to " + target + ", perhaps of another simulator; remove it or choose another path";
  return false;
}

void PtyLink::Close() {
  // Only our own link goes: another simulator may have the path by now.
  if (!linkPath_.empty()) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(linkPath_.c_str(), target.data(), target.size());
    if (n > 0 && target.substr(0, static_cast<size_t>(n)) == slaveName_) ::unlink(linkPath_.c_str());
  }
  linkPath_.clear();
  master_.Reset();
  slave_.Reset();
}

/*
 * Creates the calibration's output folders, holds one for a single process, and writes text files
 * into them. Holding a folder first makes sure it exists, then locks a descriptor of it, so the
 * hold lasts as long as the returned descriptor stays open. A new file is written in full under a
 * hidden name and only then linked to its time-stamped one. Failures are described from errno,
 * which has to be read before another system call can change it.
 */
#include "calibration/DataFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "calibration/MessageSink.h"
#include "platform/UniqueFd.h"

namespace {

std::string Reason() { return std::strerror(errno); }

}  // namespace

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A short write only moves the offset: if 100 bytes are asked for and 60 taken, the next pass
    // sends the remaining 40.
    done += static_cast<size_t>(n);
  }
  return true;
}

UniqueFd HoldFolder(const std::string& folder, std::string& why) {
  if (!EnsureFolder(folder)) {
    why = "it cannot be created";
    return UniqueFd();
  }
  UniqueFd held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held.Valid()) {
    why = Reason();
  } else if (::flock(held.Get(), LOCK_EX | LOCK_NB) != 0) {
    // The reason is taken before Reset, because closing the descriptor may overwrite errno.
    why = errno == EWOULDBLOCK ? "another process holds it (a walk of its own is writing there)" : Reason();
    held.Reset();
  }
  return held;
}

bool EnsureFolder(const std::string& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  if (std::filesystem::create_directory(folder, ec)) return true;
  // create_directory can return false without setting ec, so a reason is supplied for the message.
  if (!ec) ec = std::make_error_code(std::errc::file_exists);
  const std::string where = std::filesystem::absolute(folder).lexically_normal().string();
  ShowMessage("Can't create folder " + where + ": " + ec.message() + ".\nPlease control your rights for this.");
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

std::string WriteNewTimeStampedFile(const std::string& folder, const std::string& prefix, const std::string& text,
                                    std::string& error) {
  const std::string stamped = TimeStampedPath(folder, prefix);
  // The process id keeps two processes from sharing a part file; staying in the same folder keeps
  // the later link within one file system.
  const std::string hidden = "./" + folder + "/." + prefix + std::to_string(::getpid()) + ".part";
  {
    UniqueFd fd(::open(hidden.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.Valid() || !WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0) {
      error = "cannot write " + stamped + ": " + Reason();
      if (fd.Valid()) ::unlink(hidden.c_str());
      return {};
    }
  }
  const std::string stem = stamped.substr(0, stamped.size() - 4);  // without ".txt"
  for (int suffix = 1; suffix < 1000; ++suffix) {
    std::string path = suffix == 1 ? stamped : stem + "_" + std::to_string(suffix) + ".txt";
    // Unlike rename, link fails with EEXIST instead of replacing a file, so checking and claiming
    // the name are one step.
    if (::link(hidden.c_str(), path.c_str()) == 0) {
      ::unlink(hidden.c_str());
      return path;
    }
    if (errno != EEXIST) {
      error = "cannot write " + path + ": " + Reason();
      break;
    }
  }
  if (error.empty()) error = "cannot write " + stamped + ": every suffix up to _999 is taken";
  ::unlink(hidden.c_str());
  return {};
}

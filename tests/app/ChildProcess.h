#pragma once
// Runs a program of ours as a real process with its standard error captured.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"

class ChildProcess {
 public:
  // With stdoutNobodyReads, standard output is a pipe whose reading end is
  // already closed (as under `orbivex | head -0`); only standard error is captured.
  ChildProcess(const std::vector<std::string>& args, const std::string& workDir, bool stdoutNobodyReads = false) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    output_.Reset(fds[0]);
    UniqueFd writeEnd(fds[1]);
    UniqueFd deadEnd;
    if (stdoutNobodyReads && pipe2(fds, O_CLOEXEC) == 0) {
      ::close(fds[0]);
      deadEnd.Reset(fds[1]);
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(deadEnd.Valid() ? deadEnd.Get() : writeEnd.Get(), 1);
      dup2(writeEnd.Get(), 2);
      if (chdir(workDir.c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      argv.reserve(args.size() + 1);
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Collects the output for the given time, after what WaitExit kept of it.
  std::string Read(std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    std::string text = std::move(kept_);
    kept_.clear();
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{output_.Get(), POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(output_.Get(), buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

  void Signal(int signal) { kill(pid_, signal); }
  pid_t Pid() const { return pid_; }

  // Waits until the process blocks exactly these signals (its main has begun);
  // false when that does not happen within the time. Exactly: the forked copy
  // before exec, and a runtime starting a thread of its own (the thread
  // sanitizer's), block every signal for a moment.
  bool WaitForBlockedSignals(std::initializer_list<int> signals, std::chrono::milliseconds timeout) {
    unsigned long long wanted = 0;
    for (int s : signals) wanted |= 1ull << (s - 1);
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0 && std::stoull(line.substr(7), nullptr, 16) == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The exit code, or -1 when the process has not ended within the time. What the
  // process prints meanwhile is kept for Read: a long report (a sanitizer's) would
  // otherwise fill the pipe and hold the process at its exit.
  int WaitExit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      pollfd p{output_.Get(), POLLIN, 0};
      char buffer[4096];
      ssize_t n = 0;
      if (poll(&p, 1, 10) > 0 && (n = read(output_.Get(), buffer, sizeof buffer)) > 0) {
        kept_.append(buffer, static_cast<size_t>(n));
      } else if (n < 0 || (p.revents & POLLHUP)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // ended output: no busy loop
      }
    }
    return -1;
  }

  // The exit code as WaitExit gives it, with everything the process printed: a
  // failing child's own report (a sanitizer's, say) shows in the test's output.
  struct Ending {
    int code;
    std::string output;
    bool operator==(int expected) const { return code == expected; }
    friend std::ostream& operator<<(std::ostream& out, const Ending& e) {
      return out << "exit " << e.code << ", having printed:\n" << e.output;
    }
  };
  Ending WaitEnding(std::chrono::milliseconds timeout) {
    const int code = WaitExit(timeout);
    return {code, Read(std::chrono::milliseconds(code == -1 ? 100 : 1000))};
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  UniqueFd output_;
  std::string kept_;
};

#pragma once
// Runs one of our command-line tools through the shell and collects what it
// printed and how it ended.
#include <stdio.h>
#include <sys/wait.h>

#include <string>

struct ToolRun {
  int status = -1;     // exit code; -1 when it did not exit normally
  std::string output;  // standard output and error together
};

inline ToolRun RunTool(const std::string& tool, const std::string& arguments) {
  ToolRun run;
  const std::string command = tool + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

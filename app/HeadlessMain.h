#pragma once
// Runs every module without a window until SIGINT, SIGTERM or a remote close
// request, then shuts down. Returns the process's exit code.

int RunHeadless();

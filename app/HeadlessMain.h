#pragma once
// Runs every module without a window until SIGINT, SIGTERM or a remote close
// request, then shuts down. Returns the process's exit code.

#include "app/WalkOption.h"

// With walk.wanted a calibration walk starts once the modules run, as the
// window's grid-point list and "Rotate" would start it.
int RunHeadless(const WalkOption& walk = {});

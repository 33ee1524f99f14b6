#pragma once
// Runs every module without a window until SIGINT, SIGTERM, SIGHUP or a remote close
// request, then shuts down. Returns the process's exit code.

#include <signal.h>

#include <string>

#include "app/WalkOption.h"

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every
// thread it starts); RunHeadless then takes them as stop requests. Returns
// the mask before.
sigset_t BlockStopSignals();

// With walk.wanted a calibration walk starts once the modules run, as the
// window's grid-point list and "Rotate" would start it.
// parameterFile as StartUp takes it.
int RunHeadless(const WalkOption& walk, const std::string& parameterFile);

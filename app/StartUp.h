#pragma once
// Start-up and shutdown of every module, in their fixed orders: the tracking
// thread starts last and stops first, so nothing publishes or reports after
// the threads that carry its messages have gone.

#include <string>

class FrameDisplay;

// parameterFile: another parameter file than <start directory>/Ini_parameters.par
// (command line); empty for that one.
void StartUp(FrameDisplay* display, const std::string& parameterFile);
// Stops every module; a second call does nothing.
void ShutDown();

#pragma once
// The headless calibration walk of the command line, --walk AZ,EL[,N]: start
// azimuth and elevation in whole degrees as "Rotate" reads them from the
// window, and the number of grid points the window's list offers (9, 25, 36
// or 49; 25 when left out). Examples: "-90,5", "10,2,9".

#include <string>

#include "calibration/WalkLimits.h"

struct WalkOption {
  bool wanted = false;
  int azimuth = 0;    // degrees
  int elevation = 0;  // degrees
  int points = kDefaultGridPointCount;
};

// False, with a message for the user in `error`, when text is not of that form.
bool ParseWalkOption(const std::string& text, WalkOption& walk, std::string& error);

#pragma once
// A camera of known matrix on an ideal pan-tilt head, for checking the fit
// without hardware. The head pans about the world's vertical axis and tilts
// about the panned camera's horizontal axis; positive azimuth looks right,
// positive elevation looks up. Image positions follow the fit's geometry
// (CalibrationPairs.h): a camera-frame ray (X, Y, 1) lands at
//   column = fx X + skew Y + cx + 352 - 40,   row = fy Y + cy + 288 - 40,
// so the fit recovers k11 = fx, k12 = skew, k13 = cx, k22 = fy, k23 = cy.

struct CameraTruth {
  double fx = 800, fy = 800, skew = 0, cx = 0, cy = 0;  // pixels
};

struct ImagePosition {
  double column = 0, row = 0;
};

// Where a fixed target in the direction (targetAzimuth, targetElevation)
// appears with the head at (azimuth, elevation), all in degrees. False when
// the target is behind the camera.
bool ProjectTarget(const CameraTruth& camera, double azimuth, double elevation, double targetAzimuth,
                   double targetElevation, ImagePosition& position);

// Appends one automatic run of n grid points with spacing step (degrees)
// around the start position to ./measured_data/measure.out the way the run
// does: the start line, the sizing line, then each point with the target
// position rounded to whole pixels. The target lies in the start direction.
void WriteSyntheticRun(const CameraTruth& camera, int n, double step, double startAzimuth, double startElevation,
                       double focal);

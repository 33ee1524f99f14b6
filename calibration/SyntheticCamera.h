#pragma once
// A camera of known matrix on an ideal pan-tilt head, for checking the fit
// without hardware. The head pans about the world's vertical axis and tilts
// about the panned camera's horizontal axis; azimuth grows to the left (so
// that the run's sizing, turning to lower azimuth, moves the target toward the
// left edge), elevation grows upward. Image positions follow the fit's geometry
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

// Appends one automatic run of n grid points around the start position to
// ./measured_data/measure.out the way the run does, with a 40-pixel tracking
// window and the target in the start direction: the start line; the sizing,
// which turns the head in 0.17578-degree steps until the target is within 5
// pixels of the reference column 40 and derives the grid spacing from the
// number of steps; then each grid point with the target position rounded to
// whole pixels. Returns the grid spacing in degrees.
double WriteSyntheticRun(const CameraTruth& camera, int n, double startAzimuth, double startElevation, double focal);

#pragma once
// What a calibration walk may be asked for, wherever it is asked (the main
// window's "Rotate", the calibration window, --walk): its start angles and the
// sizes of its grid.

// Start azimuth and elevation, degrees within -359..359: beyond them the
// head's counts leave their range.
inline constexpr int kWalkAngleLimit = 359;

// The grid sizes offered, and the one a walk takes when none is chosen.
inline constexpr int kGridPointCounts[] = {9, 25, 36, 49};
inline constexpr int kDefaultGridPointCount = 25;

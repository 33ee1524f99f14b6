#pragma once
// The two short values of pi that the tracker's outputs are defined with. They
// differ from the library's pi on purpose: the target angles the head is sent
// and the template's roll turn are defined with exactly these values, and
// the head, recorded logs and tests expect the results they give. Everything
// else uses std::numbers::pi. Do not "correct" these.
//
//   azimuth = 32 / W / f / kAnglePi * 180 * (W / 2 - ww / 2 - col)    (W 704, f 12, 10 px: 2.17 degrees)
//   turn    = -rollChange / 180 * kRollPi                               (radians)

// Pixels to degrees of the target angles sent to the head.
inline constexpr double kAnglePi = 3.14159;
// Degrees of the head's roll to radians of the appearance template's turn.
inline constexpr double kRollPi = 3.14;

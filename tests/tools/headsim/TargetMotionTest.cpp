/*
 * Steps a target along each named path and checks its speed, its reach from the start, and that a
 * full circle closes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tools/headsim/TargetMotion.h"

namespace {

TEST(TargetMotion, EveryPathKeepsItsSpeedAndStaysNearItsStart) {
  constexpr double kSpeed = 5, kStep = 0.01, kSeconds = 60, kAz = 3, kEl = -2;
  for (const char* name : {"line", "circle", "zigzag", "random"}) {
    TargetMotion motion(*ParseTargetPath(name), kSpeed, kAz, kEl);
    double length = 0, farthest = 0, az = kAz, el = kEl;
    for (double t = 0; t < kSeconds; t += kStep) {
      motion.Advance(kStep);
      // Sums the straight distance of each step: 0.05 at speed 5, so about 300 over the 60
      // seconds, with 6 allowed either way.
      length += std::hypot(motion.Azimuth() - az, motion.Elevation() - el);
      az = motion.Azimuth(), el = motion.Elevation();
      farthest = std::max(farthest, std::hypot(az - kAz, el - kEl));
    }
    // Turns and reversals cut a little off the straight steps.
    EXPECT_NEAR(length, kSpeed * kSeconds, 0.02 * kSpeed * kSeconds) << name;
    EXPECT_GT(farthest, kPathReach / 2) << name;
    // A circle of radius kPathReach through the start takes the target a full diameter away, hence
    // twice the reach.
    EXPECT_LE(farthest, 2 * kPathReach + 0.5) << name;
  }
}

TEST(TargetMotion, StillStaysAndCircleComesBackToItsStart) {
  TargetMotion still(TargetPath::Still, 5, 1, 2);
  still.Advance(10);
  EXPECT_EQ(still.Azimuth(), 1);
  EXPECT_EQ(still.Elevation(), 2);
  TargetMotion circle(TargetPath::Circle, 5, 1, 2);
  // One lap at speed 5, cut into 1000 equal steps.
  for (int i = 0; i < 1000; ++i) circle.Advance(2 * std::numbers::pi * kPathReach / 5 / 1000);
  EXPECT_NEAR(circle.Azimuth(), 1, 1e-6);
  EXPECT_NEAR(circle.Elevation(), 2, 1e-6);
  EXPECT_FALSE(ParseTargetPath("spiral"));
}

}  // namespace

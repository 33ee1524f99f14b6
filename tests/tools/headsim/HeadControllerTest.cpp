/*
 * Feeds the head controller target offsets at chosen times and checks the motion that comes out:
 * its delay, settling, limits and stopping. Time is passed in as a number, so nothing really
 * waits. Report hands over an offset, and Advance then gives the angles turned in one step, which
 * the caller adds up. Follow closes this loop for one axis by measuring each new offset from the
 * summed head angle; the last two tests call the controller directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tools/headsim/HeadController.h"

namespace {

constexpr double kStep = 0.001;          // seconds
constexpr double kReportPeriod = 0.125;  // the tracker's reports, one a frame

struct Trace {
  double time, head, rate;
};

// The controller on one axis against a perfect tracker: every report is the
// target's offset from where the head points at that moment.
std::vector<Trace> Follow(const ControllerSettings& settings, const std::function<double(double)>& target,
                          double seconds) {
  HeadController controller(settings);
  std::vector<Trace> trace;
  double head = 0, nextReport = 0;
  for (double t = 0; t < seconds; t += kStep) {
    // Adding 0.001 over and over is not exact in binary, so t may lie just under 0.125 when a
    // report is due. The small margin keeps that report from slipping by a whole step.
    if (t >= nextReport - 1e-9) {
      controller.Report(t, target(t) - head, 0);
      nextReport += kReportPeriod;
    }
    double turned, unused;
    controller.Advance(t, kStep, turned, unused);
    head += turned;
    trace.push_back({t, head, controller.AzimuthRate()});
  }
  return trace;
}

TEST(HeadController, StepResponseWaitsForTheDelayThenSettles) {
  const ControllerSettings settings;
  const auto trace = Follow(
      settings, [](double) { return 2.0; }, 8);
  double peak = 0;
  for (const Trace& s : trace) {
    // One step of slack, because rounding in t can put the first movement on either side of the
    // exact delay.
    if (s.time < settings.delay - kStep) {
      EXPECT_EQ(s.head, 0.0) << "moved before the delay, at " << s.time;
    }
    peak = std::max(peak, s.head);
    if (s.time > 4) {
      EXPECT_NEAR(s.head, 2.0, 0.02) << s.time;
    }
  }
  EXPECT_GT(peak, 2.0);  // a PI loop overshoots a step a little
  EXPECT_LT(peak, 2.8);
}

TEST(HeadController, RampResponseCatchesUpWithNoLag) {
  const auto trace = Follow(
      ControllerSettings{}, [](double t) { return 5 * t; }, 10);
  for (const Trace& s : trace) {
    if (s.time > 6) {
      // Following a ramp with no offset left needs the integral part: a proportional part alone
      // turns only while an offset remains, so it would stay behind for good.
      EXPECT_NEAR(s.head, 5 * s.time, 0.02) << s.time;
      EXPECT_NEAR(s.rate, 5, 0.05) << s.time;
    }
  }
}

TEST(HeadController, RateKeepsWithinTheSlewAndAccelerationLimits) {
  ControllerSettings settings;
  settings.slew = 20;
  settings.acceleration = 40;
  const auto trace = Follow(
      settings, [](double) { return 30.0; }, 6);
  double previous = 0, fastest = 0;
  for (const Trace& s : trace) {
    EXPECT_LE(std::abs(s.rate), settings.slew + 1e-9);
    // With these settings the rate may change by 40 * 0.001 = 0.04 in a step, so reaching 20 takes
    // at least 0.5 s.
    EXPECT_LE(std::abs(s.rate - previous), settings.acceleration * kStep + 1e-9) << s.time;
    previous = s.rate;
    fastest = std::max(fastest, std::abs(s.rate));
  }
  // Shows that the limit was really reached, as a slower head would pass the checks above without
  // testing it. Exact equality holds only if the rate is set to the limit itself.
  EXPECT_EQ(fastest, settings.slew);
  EXPECT_NEAR(trace.back().head, 30, 0.1);
  EXPECT_LT(trace.back().head, 30 + 6);  // no wound-up integral
}

TEST(HeadController, RestStopsTheHeadAndForgetsPendingReports) {
  HeadController controller(ControllerSettings{});
  controller.Report(0, 4, -4);
  double az, el;
  controller.Advance(0.5, 0.01, az, el);
  EXPECT_GT(az, 0);
  EXPECT_LT(el, 0);
  // This report is still waiting when Rest is called. The Advance below comes 0.5 s after it, the
  // same gap that moved the head above, so a report that was kept would show as movement.
  controller.Report(0.5, 4, -4);
  controller.Rest();
  controller.Advance(1.0, 0.01, az, el);
  EXPECT_EQ(az, 0);
  EXPECT_EQ(el, 0);
}

TEST(HeadController, HoldSlowsTheHeadToAStopWithinTheAccelerationLimit) {
  ControllerSettings settings;
  HeadController controller(settings);
  controller.Report(0, 10, 0);
  double az, el;
  for (double t = 0; t < 1; t += kStep) controller.Advance(t, kStep, az, el);
  const double moving = controller.AzimuthRate();
  ASSERT_GT(moving, 5);
  // A fresh report just before Hold: if it still took effect after its delay, the head would speed
  // up again during the second that follows.
  controller.Report(1, 10, 0);
  controller.Hold();
  double turned = 0;
  for (double t = 1; t < 2; t += kStep) {
    const double before = controller.AzimuthRate();
    controller.Advance(t, kStep, az, el);
    EXPECT_LE(std::abs(controller.AzimuthRate() - before), settings.acceleration * kStep + 1e-9);
    turned += az;
  }
  EXPECT_EQ(controller.AzimuthRate(), 0);
  // Braking from rate v at acceleration a takes v * v / (2 * a); from 10 at 40 that is 1.25. The
  // 0.01 allows for summing in steps.
  EXPECT_LT(turned, moving * moving / (2 * settings.acceleration) + 0.01);  // no further than the braking distance
}

}  // namespace

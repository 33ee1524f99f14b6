#pragma once
// The simulated head's own pointing loop, as a pan-tilt head's servo
// controller closes it: the tracker's reported offsets of the target from the
// optical axis (degrees; azimuth positive to the left, elevation positive
// downwards) reach the controller after the bus and servo delay, and a PI law
// on each axis turns them into a rate command, held until the next offset
// arrives. The head's rate follows the command within the slew limit and the
// acceleration limit. Pure logic: the caller supplies the time.

#include <deque>

struct ControllerSettings {
  // Gains that keep the loop steady with a quarter of a second between a
  // frame and the head's response to it (the tracker's frame latency and the
  // bus and servo delay together).
  double kp = 2.5;           // 1/s: degrees a second per degree of offset
  double ki = 2.0;           // 1/s^2
  double slew = 30.0;        // degrees per second
  double acceleration = 60;  // degrees per second squared
  double delay = 0.1;        // seconds from the tracker's report to the servo
};

class HeadController {
 public:
  explicit HeadController(const ControllerSettings& settings) : settings_(settings) {}

  // An offset report received at `time` (seconds).
  void Report(double time, double azimuth, double elevation);
  // Advances to `time` by `seconds`; gives the angles turned meanwhile.
  void Advance(double time, double seconds, double& turnedAzimuth, double& turnedElevation);
  // Nothing to follow (the tracker is not tracking, or the head obeys a
  // position command): pending reports, command, rates and integrals clear.
  void Rest();
  // The target is lost: pending reports and the integral clear and the head
  // slows to a stop within its acceleration limit, holding the view still
  // for the tracker's search instead of carrying it off at a passing rate.
  void Hold();

  double AzimuthRate() const { return azimuth_.rate; }
  double ElevationRate() const { return elevation_.rate; }

 private:
  struct Axis {
    double integral = 0;  // degree-seconds
    double command = 0;   // degrees per second
    double rate = 0;      // degrees per second
  };
  struct Pending {
    double due, azimuth, elevation;
  };
  void Apply(Axis& axis, double offset, double interval);
  double Move(Axis& axis, double seconds);

  ControllerSettings settings_;
  std::deque<Pending> pending_;
  Axis azimuth_, elevation_;
  double lastApplied_ = -1;
};

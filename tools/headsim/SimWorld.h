#pragma once
// The simulated world in motion: the head (under its position commands or its
// own pointing loop), the target along its path, and the recent poses of both,
// so that a camera with a latency shows the world as it was that long ago.
// Pure logic: the caller supplies the time (seconds since launch) and guards it.

#include <deque>

#include "tools/headsim/HeadController.h"
#include "tools/headsim/HeadModel.h"
#include "tools/headsim/TargetMotion.h"

// Where the head and the target were at one moment (degrees; the head's angles in -180..180).
struct Pose {
  double time, azimuth, elevation, targetAzimuth, targetElevation;
};

struct WorldStart {
  double azimuth = 0, elevation = 0, slew = 30;  // the head's, degrees and degrees per second
  TargetPath path = TargetPath::Still;
  double targetSpeed = 5, targetAzimuth = 0, targetElevation = 0;
  ControllerSettings controller;
  double cameraLatency = 0;  // seconds: how far back poses are kept
};

class SimWorld {
 public:
  explicit SimWorld(const WorldStart& start);

  // How the head moves: toward its commanded position, following the
  // tracker's angles, coming to a stop while the tracker has lost the target,
  // or turned back onto the target by an operator.
  enum class Steering { Commands, Follow, Hold, OntoTarget };
  // Moves on by `step` seconds to `time` and records the pose there. The
  // target sets off at the first step with `targetFree` (the tracker holds
  // it), reaching its speed within a second, as a real one would.
  void Move(double time, double step, bool targetFree, Steering steering);
  void RecordPose(double time);
  // The pose at `time`, between the two records around it.
  Pose PoseAt(double time) const;
  const Pose& Newest() const { return poses_.back(); }

  // A MSG_HEAD_POSITION's counts; the tracker's target angles (degrees) heard at `time`.
  void Command(uint16_t azimuthCount, uint16_t elevationCount) { head_.Command(azimuthCount, elevationCount); }
  void Report(double time, double azimuth, double elevation) { controller_.Report(time, azimuth, elevation); }
  double Azimuth() const { return head_.Azimuth(); }
  double Elevation() const { return head_.Elevation(); }

 private:
  HeadModel head_;
  TargetMotion target_;
  HeadController controller_;
  double latency_;
  double setOff_ = -1;      // when the target set off, or -1
  std::deque<Pose> poses_;  // the newest last, back to the camera's latency
};

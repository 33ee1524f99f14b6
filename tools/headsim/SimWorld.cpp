/*
 * Steps the head and the target forward together and keeps a trail of their poses, from which an
 * earlier moment can be interpolated. Move shifts the target first, then turns the head by its
 * commands or by the controller, and records both for PoseAt. PoseAt and Newest read the trail
 * without testing for an empty one, so a RecordPose or Move must come before them.
 */
#include "tools/headsim/SimWorld.h"

#include <algorithm>

SimWorld::SimWorld(const WorldStart& s)
    : head_(s.azimuth, s.elevation, s.slew),
      target_(s.path, s.targetSpeed, s.targetAzimuth, s.targetElevation),
      controller_(s.controller),
      latency_(s.cameraLatency) {}

void SimWorld::Move(double time, double step, bool targetFree, Steering steering) {
  if (targetFree) {
    if (setOff_ < 0) setOff_ = time;
    // The first free step counts 0, one half a second later counts half, and from one second on
    // steps count in full.
    target_.Advance(step * std::min(1.0, time - setOff_));
  }
  double da, de;
  if (steering == Steering::OntoTarget) {
    controller_.Rest();
    head_.Command(HeadModel::Count(target_.Azimuth()), HeadModel::Count(target_.Elevation()));
    head_.Advance(step, da, de);
  } else if (steering == Steering::Commands) {
    controller_.Rest();
    head_.Advance(step, da, de);
  } else {
    if (steering == Steering::Hold) controller_.Hold();
    controller_.Advance(time, step, da, de);
    head_.Turn(da, de);
  }
  RecordPose(time);
}

void SimWorld::RecordPose(double time) {
  poses_.push_back({time, Signed(head_.Azimuth()), Signed(head_.Elevation()), target_.Azimuth(), target_.Elevation()});
  while (poses_.size() > 2 && poses_[1].time < time - latency_ - 0.1) poses_.pop_front();
}

Pose SimWorld::PoseAt(double time) const {
  if (time <= poses_.front().time) return poses_.front();
  for (size_t i = 1; i < poses_.size(); ++i) {
    const Pose& a = poses_[i - 1];
    const Pose& b = poses_[i];
    if (time > b.time) continue;
    const double w = b.time > a.time ? (time - a.time) / (b.time - a.time) : 1;
    const auto mix = [w](double x, double y) { return x + w * (y - x); };
    // The azimuth difference is wrapped so that the head takes the short way: 179 to -179 is 2
    // degrees, not -358.
    return {time, a.azimuth + w * Signed(b.azimuth - a.azimuth), mix(a.elevation, b.elevation),
            mix(a.targetAzimuth, b.targetAzimuth), mix(a.targetElevation, b.targetElevation)};
  }
  return poses_.back();
}

#include "tools/headsim/HeadController.h"

#include <algorithm>
#include <cmath>

namespace {

// A report older than this leaves the integral alone: the tracker paused.
constexpr double kLongestInterval = 0.5;

}  // namespace

void HeadController::Report(double time, double azimuth, double elevation) {
  pending_.push_back({time + settings_.delay, azimuth, elevation});
}

void HeadController::Apply(Axis& axis, double offset, double interval) {
  // The integral grows only while the command stays within the slew limit,
  // so a long turn at full speed does not wind it up into an overshoot.
  const double integral = axis.integral + offset * interval;
  if (std::abs(settings_.kp * offset + settings_.ki * integral) <= settings_.slew) axis.integral = integral;
  axis.command = std::clamp(settings_.kp * offset + settings_.ki * axis.integral, -settings_.slew, settings_.slew);
}

double HeadController::Move(Axis& axis, double seconds) {
  const double change = settings_.acceleration * seconds;
  const double before = axis.rate;
  axis.rate = std::clamp(axis.command, axis.rate - change, axis.rate + change);
  return (before + axis.rate) / 2 * seconds;
}

void HeadController::Advance(double time, double seconds, double& turnedAzimuth, double& turnedElevation) {
  while (!pending_.empty() && pending_.front().due <= time) {
    const Pending p = pending_.front();
    pending_.pop_front();
    const double interval = lastApplied_ < 0 ? 0 : std::min(p.due - lastApplied_, kLongestInterval);
    lastApplied_ = p.due;
    Apply(azimuth_, p.azimuth, interval);
    Apply(elevation_, p.elevation, interval);
  }
  turnedAzimuth = Move(azimuth_, seconds);
  turnedElevation = Move(elevation_, seconds);
}

void HeadController::Hold() {
  pending_.clear();
  lastApplied_ = -1;
  for (Axis* axis : {&azimuth_, &elevation_}) axis->integral = axis->command = 0;
}

void HeadController::Rest() {
  pending_.clear();
  lastApplied_ = -1;
  for (Axis* axis : {&azimuth_, &elevation_}) axis->integral = axis->command = axis->rate = 0;
}

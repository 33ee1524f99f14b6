#include "tools/headsim/HeadFrames.h"

#include "tools/headsim/HeadModel.h"
#include "tools/headsim/SimBus.h"

std::vector<CanFrame> HeadFrames::Due(long running, double azimuth, double elevation) {
  std::vector<CanFrame> due;
  if (running - control_ >= 1000) {
    control_ = running;
    due.push_back(BusFrame(kHeadControl, {1}));
  }
  if (running - positions_ >= 50) {
    positions_ = running;
    due.push_back(BusFrame16(kAzimuth, {HeadModel::Count(azimuth)}));
    due.push_back(BusFrame16(kElevation, {HeadModel::Count(elevation)}));
  }
  // Rotation records at 100 Hz, as a head's rate sensor sends them: the
  // tracker adds up those stamped between two frames, so coarser records
  // would turn its prediction by a whole record too much or too little.
  if (running - ratesSent_ >= 10) {
    ratesSent_ = running;
    const std::array<int16_t, 3> turned = rates_.Counts(azimuth, elevation);
    due.push_back(BusFrame16(kRotationRates, {turned[0], turned[1], turned[2]}));
  }
  if (running - sync_ >= 40) {
    sync_ = running;
    due.push_back(BusFrame16(kSync, {++syncValue_}));
  }
  return due;
}

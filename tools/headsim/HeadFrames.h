#pragma once
// The frames the simulated head sends of its own accord, each at its rate:
// the control request (each second until the tracker answers it, and again
// after a reconnection), its angles every 50 ms, its rotation records every
// 10 ms and the sync value every 40 ms. Pure logic: the caller gives the time.
//
//   HeadFrames head(0, 0);
//   for (const CanFrame& f : head.Due(msSinceLaunch, azimuth, elevation)) link.Send(f);

#include <vector>

#include "platform/can/CanFrame.h"
#include "tools/headsim/RotationRates.h"

class HeadFrames {
 public:
  HeadFrames(double azimuth, double elevation) : rates_(azimuth, elevation) {}
  // The frames due at `running` (ms since launch) with the head at (azimuth, elevation), in sending order.
  std::vector<CanFrame> Due(long running, double azimuth, double elevation);

 private:
  RotationRates rates_;
  long positions_ = 0, ratesSent_ = 0, sync_ = 0, control_ = -1000;  // ms since launch of the last one
  uint16_t syncValue_ = 0;
};

#pragma once
// The Kvaser-style adapter driver over the canlib-style library. Channel
// `port` is opened standard-only at the bit rate of the table below; a closed
// driver makes no library call from Send or Receive.
//   speed kbit/s  50  62  83  100 125 250 500 1000  other
//   code          -7  -6  -8  -5  -4  -3  -2  -1    -1

#include <memory>

#include "head/CANHWDriver.h"
#include "platform/can/Canlib.h"

// canlib bit-rate code for a speed in kbit/s.
long KvaserBitrateCode(int speed);

class CANKvaser : public CANHWDriver {
 public:
  explicit CANKvaser(const CanlibFunctions& canlib = SystemCanlib());
  ~CANKvaser() override;
  int Open(int port, int speed) override;
  int Close() override;
  int Receive(int timeoutMs, CANMessage& message) override;
  int Send(const CANMessage& message) override;

 private:
  class Channel;
  std::unique_ptr<Channel> channel_;
};

#pragma once
// One CAN adapter behind five operations. Open, Receive, Close and the
// driver's destruction run on the control thread; Send may run on any thread
// between a successful Open and the next Close, also while a Receive waits.

#include "head/CANMessage.h"

class CANHWDriver {
 public:
  virtual ~CANHWDriver() = default;
  // 0 = open, -1 = failed. port is the adapter channel, speed the bit rate in kbit/s.
  virtual int Open(int port, int speed) { return -1; }
  virtual int Close() { return -1; }
  // 1 = a message was stored, 0 = none within the time-out, -1 = not open.
  virtual int Receive(int timeoutMs, CANMessage& message) { return -1; }
  // 0 = handed to the adapter, -1 = not open or refused.
  virtual int Send(const CANMessage& message) { return -1; }
  // Hands a received message to the head message dispatcher. No driver of ours
  // overrides it and the control thread calls the dispatcher itself; it stays as
  // the hand-over for an adapter library that delivers received messages by
  // callback. Defined in head/HeadDispatch.cpp, so that this header and the
  // drivers need nothing of the dispatcher, which reaches the driver's owner.
  virtual void Deliver(CANMessage& message);

 protected:
  bool open_ = false;
};

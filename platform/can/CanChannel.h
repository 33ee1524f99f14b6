#pragma once
// A named CAN endpoint that survives the adapter's disappearance. When the
// endpoint fails (a USB adapter unplugged, a pseudo-terminal closed), the
// channel drops it and reopens it by name on later receives, restoring the
// bit rate and bus state; meanwhile sends are dropped and receives wait out
// their time-out, so nothing blocks and no caller spins. A link lost while on
// the bus is said on standard error at once, then at most once a minute with
// the number of tries to reopen it while it stays away, and again when it is
// back; one that goes once the process is leaving the bus is not lost and is
// not said. Only standard data frames pass when the channel is opened for them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/RepeatedNotice.h"
#include "platform/can/CanEndpoint.h"

// The process's CAN link as the operator sees it, over every channel since
// the process started: frames received (that pass the channel) and sent,
// errors (a send the link refused, an endpoint that failed), and whether a
// channel is on the bus with its endpoint present.
struct CanLinkStats {
  std::string name;  // the channel that went on the bus last; empty before
  bool connected = false;
  uint32_t framesIn = 0;
  uint32_t framesOut = 0;
  uint32_t errors = 0;
};
CanLinkStats CanLinkStatistics();

// The process is leaving the bus (it acknowledged a close or began its
// shutdown): a peer that goes away from now on has closed the link as agreed.
void CanLinkLeaving();

class CanChannel {
 public:
  CanChannel(std::string name, bool standardDataOnly) : name_(std::move(name)), standardOnly_(standardDataOnly) {}
  ~CanChannel();
  CanChannel(const CanChannel&) = delete;
  CanChannel& operator=(const CanChannel&) = delete;

  // Opens the endpoint for the first time: 0, or -1 when it does not exist.
  int Connect();
  // kbit/s, kept for reconnections: 0, or -1 when the endpoint cannot run at it.
  int SetBitrate(int kbit);
  int BusOn();
  int BusOff();
  // 1 = a frame, 0 = none within the time-out (also while the adapter is away).
  int Receive(CanFrame& frame, int timeoutMs);
  // 0 = handed to the link; -1 = dropped (bus off, adapter away, link full).
  int Send(const CanFrame& frame);

 private:
  // The endpoint while on the bus.
  std::shared_ptr<CanEndpoint> Current();
  // A new endpoint when on the bus and the old one was dropped.
  std::shared_ptr<CanEndpoint> Reconnect();
  // `why` is the errno of the failure (0: none given).
  void Drop(const std::shared_ptr<CanEndpoint>& failed, int why);
  // Brings the process's link record up to date; caller holds mutex_.
  void Recount();
  bool Passes(const CanFrame& frame) const { return !standardOnly_ || (!frame.extended && !frame.remote); }

  const std::string name_;
  const bool standardOnly_;
  std::mutex mutex_;  // guards the fields below; never held across a receive
  std::shared_ptr<CanEndpoint> endpoint_;
  int bitrate_ = 0;
  bool busOn_ = false;
  bool countedUp_ = false;  // this channel counts as connected in the link record
  // While a link lost on the bus is away: since when, and its failed reopenings.
  bool lost_ = false;
  std::chrono::steady_clock::time_point lostAt_;
  RepeatedNotice stillLost_;
};

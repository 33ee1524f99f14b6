#pragma once
// The simulator's side of the bus: the identifiers of the head, the remote
// command source and the tracker; the frames it builds and reads (little-endian
// 16-bit fields); and its link, a pseudo-terminal that plays an SLCAN adapter
// or an existing endpoint, with every frame that passes written to the log.
//
//   SimLink link(options.ptyLink, options.canInterface);
//   link.Open();
//   link.Send(BusFrame16(kTarget, {400, 300}));  // 681#90012C01

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/can/CanEndpoint.h"
#include "tools/headsim/CandumpLog.h"
#include "tools/headsim/PtyLink.h"

enum : uint32_t {
  kRotationRates = 0x100,
  kElevation = 0x111,
  kAzimuth = 0x112,
  kHeadControl = 0x201,
  kHeadPosition = 0x210,
  kHeadReady = 0x251,
  kSync = 0x350,
  kSyncAck = 0x351,
  kTargetAngles = 0x352,
  kButtons = 0x680,
  kTarget = 0x681,
  kRates = 0x684,
  kZoom = 0x685,
  kClose = 0x68E,
  kReport = 0x68F,
  kCamera = 0x690,
  kTrackerStatus = 0x6D0,
  kCloseAck = 0x6DE,
  kTrackReport = 0x6DF,
};

// Track status codes of MSG_TRACK_REPORT.
enum : int { kStatusIdle = 0, kStatusTracking = 1, kStatusLost = 2, kStatusStopped = 3 };

struct TrackReport {
  int columnOffset = 0, rowOffset = 0, halfHeight = 0, halfWidth = 0, status = 0;
};

// A frame of the given bytes, or of the given 16-bit values.
CanFrame BusFrame(uint32_t id, std::initializer_list<int> bytes);
CanFrame BusFrame16(uint32_t id, std::initializer_list<int> values);
int16_t Int16At(const CanFrame& f, int pos);
uint16_t UInt16At(const CanFrame& f, int pos);

class SimLink {
 public:
  // A pseudo-terminal linked at `ptyLink` when that is given, else the endpoint `canInterface`.
  SimLink(std::string ptyLink, std::string canInterface)
      : ptyLink_(std::move(ptyLink)), canInterface_(std::move(canInterface)) {}

  // The candump log (an empty path logs nothing); false when it cannot be created.
  bool OpenLog(const std::string& path);
  // Closes the log; false when it could not be written whole (why: LogProblem()).
  bool CloseLog() { return log_.Close(); }
  std::string LogProblem() const { return log_.Problem(); }

  bool Open();
  // The adapter vanishes: the endpoint closes and the terminal with it.
  void Drop();
  // Sends when the link is up; a sent frame is logged.
  void Send(const CanFrame& frame);
  // 1 = a frame (logged), 0 = none within the time-out or a malformed one,
  // -1 = the link is away or has no peer yet.
  int Receive(CanFrame& frame, int timeoutMs);

  // The link's name for messages: the link path or the endpoint's name.
  const std::string& Name() const { return ptyLink_.empty() ? canInterface_ : ptyLink_; }
  bool OnPty() const { return !ptyLink_.empty(); }
  const std::string& SlaveName() const { return pty_.SlaveName(); }

 private:
  std::shared_ptr<CanEndpoint> Endpoint();

  const std::string ptyLink_, canInterface_;
  PtyLink pty_;
  std::mutex endpointLock_;
  std::shared_ptr<CanEndpoint> endpoint_;
  CandumpLog log_;
};

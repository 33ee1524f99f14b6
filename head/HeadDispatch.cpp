#include "head/HeadDispatch.h"

#include <cstdio>
#include <mutex>

#include "head/CANHWDriver.h"
#include "head/Commands.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"
#include "head/RotationHistory.h"
#include "head/StatusThread.h"
#include "platform/can/CanChannel.h"
#include "settings/ParameterSet.h"
#include "trace/TraceStream.h"

namespace {

constexpr double kRateDegreesPerCount = 0.07326;
constexpr double kRateCountDivisor = 200.0;

// A count of 1000 gives 1000 * 0.07326 / 200 = 0.3663 degrees; negative counts give negative
// angles.
double RateDegrees(int16_t count) { return count * kRateDegreesPerCount / kRateCountDivisor; }

int HandleRotationRates(const CANMessage& m) {
  if (m.GetLength() != 6) return -1;
  double r0 = RateDegrees(m.GetInt16(0));
  double r1 = RateDegrees(m.GetInt16(2));
  double r2 = RateDegrees(m.GetInt16(4));
  // The first two fields change places here: PushRotation takes the second one first.
  PushRotation(r1, r0, r2);
  headState.rollTotal = headState.rollTotal + r2;
  return 0;
}

int HandleElevation(const CANMessage& m) {
  // The count is read as unsigned, so 0xFFFF is the largest angle and not a small negative one.
  headState.realElevation = m.GetUInt16(0) * kHeadDegreesPerCount;
  headState.elevationFresh = true;
  return 0;
}

int HandleAzimuth(const CANMessage& m) {
  headState.realAzimuth = m.GetUInt16(0) * kHeadDegreesPerCount;
  headState.azimuthFresh = true;
  return 0;
}

int HandleHeadControl(CANMessage& m) {
  // Until a ready message has set headReady, the answer is initialise, afterwards operational. The
  // reply is built in m itself, so the walk's pass that follows sees the reply and not the message
  // received.
  if (!headState.headReady) return SendHeadInitialise(m);
  return SendHeadOperational(m);
}

int HandleHeadReady(const CANMessage& m) {
  if (m.GetByte(0) != 0) return -1;
  headState.headReady = true;
  return 0;
}

int HandleSync(const CANMessage& m) {
  if (m.GetLength() != 2) return -1;
  headState.syncValue = m.GetUInt16(0);
  return 0;
}

int HandleRemoteButtons(const CANMessage& m) {
  if (m.GetLength() != 1) return -1;
  uint8_t b = m.GetByte(0);
  if (b & 0x80) {
    StartTracking();
  } else {
    StopTracking();
  }
  LockWindowSize((b & 0x40) != 0);
  WindowStepLevel(WindowStep::kShrink, (b & 0x20) != 0);
  WindowStepLevel(WindowStep::kGrow, (b & 0x10) != 0);
  SetReportMode((b >> 2) & 3);
  return 0;
}

int HandleRemoteTarget(const CANMessage& m) {
  if (m.GetLength() != 4) return -1;
  SetTargetPoint(m.GetInt16(0), m.GetInt16(2));
  return 0;
}

int HandleRemoteRates(const CANMessage& m) {
  if (m.GetLength() != 4) return -1;
  SetWindowRates(m.GetInt16(0), m.GetInt16(2));
  return 0;
}

int HandleRemoteZoom(const CANMessage& m) {
  if (m.GetLength() != 3) return -1;
  int camera = m.GetByte(0);
  int zoom = m.GetUInt16(1);
  bool clamped = false;
  double f = camera >= 1 && camera <= 2 ? FocalLengthAtZoom(camera - 1, zoom, &clamped) : 0;
  if (!(f > 0)) return 0;
  // Named once each time a camera's zoom leaves its table, not at every report.
  static bool outside[2] = {false, false};
  if (clamped && !outside[camera - 1]) {
    const CameraOptics& optics = parameters.camera[camera - 1];
    char text[200];
    std::snprintf(text, sizeof text,
                  "Zoom 0x%X of camera %d lies outside its table (0x%X..0x%X): focal length held at %g mm, the "
                  "table's end",
                  static_cast<unsigned>(zoom), camera - 1, static_cast<unsigned>(optics.rel_zoom[0]),
                  static_cast<unsigned>(optics.rel_zoom[4]), f);
    TRACE_MESSAGE(text);
  }
  outside[camera - 1] = clamped;
  std::lock_guard lock(commandLock);
  commands.focalLength[camera - 1] = f;
  if (camera - 1 == commands.cameraIndex) commands.focalChanged = true;
  return 0;
}

int HandleRemoteClose(const CANMessage& m) {
  if (m.GetLength() > 1) return -1;
  // The head may leave the bus as soon as it has the acknowledgement.
  CanLinkLeaving();
  TransmitMessage(CloseAckMessage(1));
  RequestClose();
  return 0;
}

int HandleRemoteReport(const CANMessage& m) {
  if (m.GetLength() < 1) return -1;
  WakeStatusThread();
  return 0;
}

int HandleRemoteCamera(const CANMessage& m) {
  if (m.GetLength() != 1) return -1;
  int camera = m.GetByte(0);
  if (camera != 1 && camera != 2) return -1;
  SelectCamera(camera - 1);
  return 0;
}

}  // namespace

void HandleHeadMessage(CANMessage& message) {
  switch (message.GetId()) {
    case MSG_ROTATION_RATES:
      HandleRotationRates(message);
      break;
    case MSG_ELEVATION:
      HandleElevation(message);
      break;
    case MSG_AZIMUTH:
      HandleAzimuth(message);
      break;
    case MSG_HEAD_CONTROL:
      HandleHeadControl(message);
      break;
    case MSG_HEAD_READY:
      HandleHeadReady(message);
      break;
    case MSG_SYNC:
      HandleSync(message);
      break;
    case MSG_REMOTE_BUTTONS:
      HandleRemoteButtons(message);
      break;
    case MSG_REMOTE_TARGET:
      HandleRemoteTarget(message);
      break;
    case MSG_REMOTE_RATES:
      HandleRemoteRates(message);
      break;
    case MSG_REMOTE_ZOOM:
      HandleRemoteZoom(message);
      break;
    case MSG_REMOTE_CLOSE:
      HandleRemoteClose(message);
      break;
    case MSG_REMOTE_REPORT:
      HandleRemoteReport(message);
      break;
    case MSG_REMOTE_CAMERA:
      HandleRemoteCamera(message);
      break;
    default:
      break;
  }
}

// Defined here rather than beside the driver, so that the driver's files need
// nothing of the layer that owns them.
void CANHWDriver::Deliver(CANMessage& message) { HandleHeadMessage(message); }

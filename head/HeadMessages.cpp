/*
 * Turns angles, offsets and states into CAN frames whose computed fields are held within their
 * range. The functions named for a message only build and return it. The Send functions hand
 * theirs straight to SendToOpenDriver, while TransmitMessage goes through the registered hook and
 * drops the message when there is none.
 */
#include "head/HeadMessages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "head/HeadState.h"

namespace {

std::atomic<TransmitHook> transmitHook{nullptr};

// A computed value that does not fit its field saturates at the field's
// limits instead of wrapping: a wrapped angle turns a following head the wrong
// way. Truncated toward zero; a value that is not a number gives 0.
int64_t Saturated(double value, int64_t low, int64_t high) {
  if (std::isnan(value)) return 0;
  // Clamping comes before the cast because converting an out-of-range double to an integer is
  // undefined.
  return static_cast<int64_t>(std::trunc(std::clamp(value, static_cast<double>(low), static_cast<double>(high))));
}

uint16_t SignedField16(double value) {
  // 40000 becomes 32767, and -1.5 becomes -1, which is sent as 0xFFFF.
  return static_cast<uint16_t>(static_cast<int16_t>(Saturated(value, INT16_MIN, INT16_MAX)));
}

// Wrapped once into [0, 360]; 360 itself stays and gives count 8192.
uint16_t HeadCount(double degrees) {
  // At most one turn is added or taken off, so inputs belong in -360..720. -90 becomes 270, a
  // count of 6144; -400 becomes -40 and saturates at 0.
  if (degrees > 360) {
    degrees -= 360;
  } else if (degrees < 0) {
    degrees += 360;
  }
  return static_cast<uint16_t>(Saturated(degrees / kHeadDegreesPerCount, 0, UINT16_MAX));
}

// Results stay within 0..3, so they fit the two bits below the report mode in TrackReportMessage.
int TrackStatusCode(int state) {
  switch (state) {
    case 1:
    case 2:
      return 1;
    case 3:
      return 2;
    case 5:
      return 3;
    default:
      return 0;
  }
}

int BuildHeadControl(CANMessage& m, uint8_t code) {
  m.SetId(MSG_HEAD_CONTROL);
  m.SetByte(0, code);
  m.SetLength(1);
  return SendToOpenDriver(m);
}

}  // namespace

void RegisterTransmitHook(TransmitHook hook) { transmitHook.store(hook); }

void TransmitMessage(const CANMessage& message) {
  // The pointer is loaded once, so the hook tested is the hook called even if another is
  // registered meanwhile.
  if (TransmitHook hook = transmitHook.load()) hook(message);
}

int SendHeadInitialise(CANMessage& message) {
  headState.initialiseSent = true;
  return BuildHeadControl(message, kHeadInitialise);
}

int SendHeadOperational(CANMessage& message) { return BuildHeadControl(message, kHeadOperational); }

CANMessage HeadPositionMessage(double azimuth, double elevation) {
  CANMessage m;
  m.SetId(MSG_HEAD_POSITION);
  // Bytes 0 to 3 stay 0. An azimuth of 90 gives count 2048 (0x0800), sent as 00 08 in bytes 6 and
  // 7.
  m.SetUInt16(4, HeadCount(elevation));
  m.SetUInt16(6, HeadCount(azimuth));
  m.SetLength(8);
  return m;
}

int SendHeadPosition(double azimuth, double elevation) {
  return SendToOpenDriver(HeadPositionMessage(azimuth, elevation));
}

CANMessage SyncAckMessage(uint16_t sync) {
  CANMessage m;
  m.SetId(MSG_SYNC_ACK);
  m.SetUInt16(0, sync);
  m.SetLength(2);
  return m;
}

CANMessage TargetAnglesMessage(uint16_t sync, double vertical, double horizontal) {
  CANMessage m;
  m.SetId(MSG_TARGET_ANGLES);
  m.SetUInt16(0, sync);
  // The horizontal angle goes first in the frame although it is the last parameter. Scaled values
  // are truncated, 12.3456 to 12345, and an angle above 32.767 is sent as 32767.
  m.SetUInt16(2, SignedField16(horizontal * 1000));
  m.SetUInt16(4, SignedField16(vertical * 1000));
  m.SetLength(6);
  return m;
}

CANMessage TargetConfidenceMessage(uint16_t sync, double confidence, int mode) {
  CANMessage m;
  m.SetId(MSG_TARGET_CONFIDENCE);
  m.SetUInt16(0, sync);
  // Rounded here because Saturated truncates: 0.876 gives 88, not 87.
  m.SetByte(2, static_cast<unsigned>(Saturated(std::round(confidence * 100), 0, 100)));
  m.SetByte(3, static_cast<unsigned>(Saturated(mode, 0, UINT8_MAX)));
  m.SetLength(4);
  return m;
}

CANMessage TrackerStatusMessage(uint8_t code, uint8_t value) {
  CANMessage m;
  m.SetId(MSG_TRACKER_STATUS);
  m.SetByte(0, code != 0 ? 1 : 0);
  m.SetByte(1, code != 0 ? value : 0);
  m.SetLength(2);
  return m;
}

CANMessage CloseAckMessage(uint8_t value) {
  CANMessage m;
  m.SetId(MSG_CLOSE_ACK);
  m.SetByte(0, value);
  m.SetLength(1);
  return m;
}

CANMessage TrackReportMessage(int rowOffset, int columnOffset, int halfHeight, int halfWidth, int state,
                              int reportMode) {
  CANMessage m;
  m.SetId(MSG_TRACK_REPORT);
  m.SetUInt16(0, SignedField16(columnOffset));
  m.SetUInt16(2, SignedField16(rowOffset));
  m.SetByte(4, static_cast<unsigned>(Saturated(halfHeight, 0, UINT8_MAX)));
  m.SetByte(5, static_cast<unsigned>(Saturated(halfWidth, 0, UINT8_MAX)));
  // State 3 with report mode 1 gives 2 | (1 << 2) = 6.
  m.SetByte(6, TrackStatusCode(state) | ((reportMode & 3) << 2));
  m.SetLength(7);
  return m;
}

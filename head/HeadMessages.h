#pragma once
// The tracker's CAN messages: the catalogue and one builder per outgoing
// message (head/HeadDispatch.h dispatches the received ones). Standard 11-bit
// identifiers, little-endian fields. Units on the bus:
//   head angle    unsigned count of 0.043945 degrees (8191 = 359.953495 deg)
//   rotation rate signed count of 0.07326 / 200 degrees
//   target angle  signed thousandths of a degree
// A head angle is wrapped once into 0..360 deg before it is counted (-3.83 deg
// goes as 356.13 deg, count 8104; 360 deg stays, count 8192). Any other computed
// value beyond its field saturates at the field's limits (an angle at +-32.767
// deg, an offset at +-32767 px, a half window at 255 px, a head angle outside
// -360..720 deg at count 0 or 65535); a value that is not a number goes as 0.
//   window        pixels of the tracker's frame
//
// Layouts (id, length: bytes):
//   0x100 6  MSG_ROTATION_RATES  the camera's turn since the last one, signed rate counts:
//                                bytes 0-1 pan, 2-3 tilt, 4-5 roll (axes and signs: head/RotationHistory.h)
//   0x111 *  MSG_ELEVATION       bytes 0-1 elevation count
//   0x112 *  MSG_AZIMUTH         bytes 0-1 azimuth count
//   0x201 1  MSG_HEAD_CONTROL    byte 0: 1 the head's hello, 4 initialise, 3 operational, 0 end of walk
//   0x210 8  MSG_HEAD_POSITION   bytes 0-3 zero, 4-5 elevation count, 6-7 azimuth count
//   0x251 *  MSG_HEAD_READY      byte 0: 0 = ready
//   0x350 2  MSG_SYNC            sync value
//   0x351 2  MSG_SYNC_ACK        the sync value acknowledged
//   0x352 6  MSG_TARGET_ANGLES   sync, horizontal angle, vertical angle
//   0x353 4  MSG_TARGET_CONFIDENCE  sync, byte 2 confidence 0..100 %, byte 3 tracker_mode;
//                                only with report_confidence = 1, right after MSG_TARGET_ANGLES
//   0x680 1  MSG_REMOTE_BUTTONS  bit 7 start/stop, 6 size lock, 5 shrink, 4 grow, 3-2 report mode
//   0x681 4  MSG_REMOTE_TARGET   column, row (signed)
//   0x684 4  MSG_REMOTE_RATES    column rate, row rate (signed)
//   0x685 3  MSG_REMOTE_ZOOM     byte 0 camera 1|2, bytes 1-2 zoom position
//   0x68E 0|1 MSG_REMOTE_CLOSE   content ignored
//   0x68F 1-8 MSG_REMOTE_REPORT  content ignored
//   0x690 1  MSG_REMOTE_CAMERA   byte 0 camera 1|2
//   0x6D0 2  MSG_TRACKER_STATUS  byte 0: 1 if restart code non-zero; byte 1 restart value
//   0x6DE 1  MSG_CLOSE_ACK       byte 0 the acknowledged value (always 1)
//   0x6DF 7  MSG_TRACK_REPORT    column offset, row offset, half height, half width, status
// (* any length; missing bytes read as 0.)
//
// Track status byte: bits 1-0 state code (state 1|2 -> 1, 3 -> 2, 5 -> 3, else 0),
// bits 3-2 report mode. Examples:
//   TargetAnglesMessage(7, -1.5, 0.25)          352 [6] 07 00 FA 00 24 FA
//   TrackReportMessage(-10, 20, 10, 15, 3, 2)   6DF [7] 14 00 F6 FF 0A 0F 0A
//   HeadPositionMessage(90, 10)                 210 [8] 00 00 00 00 E3 00 00 08
//   HeadPositionMessage(-3.83, 0)               210 [8] 00 00 00 00 00 00 A8 1F   (wrapped)
//   TargetAnglesMessage(1, 40.0, -33.0)         352 [6] 01 00 00 80 FF 7F   (saturated)
//   TargetConfidenceMessage(7, 0.826, 1)        353 [4] 07 00 53 01

#include <cstdint>

#include "head/CANMessage.h"

enum HeadMessageId : uint16_t {
  MSG_ROTATION_RATES = 0x100,
  MSG_ELEVATION = 0x111,
  MSG_AZIMUTH = 0x112,
  MSG_HEAD_CONTROL = 0x201,
  MSG_HEAD_POSITION = 0x210,
  MSG_HEAD_READY = 0x251,
  MSG_SYNC = 0x350,
  MSG_SYNC_ACK = 0x351,
  MSG_TARGET_ANGLES = 0x352,
  MSG_TARGET_CONFIDENCE = 0x353,
  MSG_REMOTE_BUTTONS = 0x680,
  MSG_REMOTE_TARGET = 0x681,
  MSG_REMOTE_RATES = 0x684,
  MSG_REMOTE_ZOOM = 0x685,
  MSG_REMOTE_CLOSE = 0x68E,
  MSG_REMOTE_REPORT = 0x68F,
  MSG_REMOTE_CAMERA = 0x690,
  MSG_TRACKER_STATUS = 0x6D0,
  MSG_CLOSE_ACK = 0x6DE,
  MSG_TRACK_REPORT = 0x6DF,
};

// Head-control codes carried in byte 0 of MSG_HEAD_CONTROL.
enum HeadControlCode : uint8_t { kHeadEndOfWalk = 0, kHeadOperational = 3, kHeadInitialise = 4 };

constexpr double kHeadDegreesPerCount = 0.043945;

using TransmitHook = void (*)(const CANMessage&);
// nullptr disables transmission.
void RegisterTransmitHook(TransmitHook hook);
// Hands the message to the registered hook; dropped when there is none.
void TransmitMessage(const CANMessage& message);

// Head commands go straight to the open driver: Send's result, or -1 when no
// driver is open. The first two build in the record they are given.
int SendHeadInitialise(CANMessage& message);
int SendHeadOperational(CANMessage& message);
int SendHeadPosition(double azimuth, double elevation);

// The outgoing messages, built and not sent: the reports go out through
// TransmitMessage, the head position through SendHeadPosition.
CANMessage HeadPositionMessage(double azimuth, double elevation);
CANMessage SyncAckMessage(uint16_t sync);
CANMessage TargetAnglesMessage(uint16_t sync, double vertical, double horizontal);
// Confidence 0..1 as a rounded percentage; mode the tracker_mode that produced it.
CANMessage TargetConfidenceMessage(uint16_t sync, double confidence, int mode);
CANMessage TrackerStatusMessage(uint8_t code, uint8_t value);
CANMessage CloseAckMessage(uint8_t value);
CANMessage TrackReportMessage(int rowOffset, int columnOffset, int halfHeight, int halfWidth, int state,
                              int reportMode);

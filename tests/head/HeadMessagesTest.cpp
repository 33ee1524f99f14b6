// The message record, every builder against its bytes, and the dispatcher's
// handling of each received identifier.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "head/HeadDispatch.h"
#include "head/HeadMessages.h"
#include "settings/ParameterSet.h"
#include "tests/head/TestBus.h"
#include "tests/trace/RecordingTrace4All.h"
#include "trace/TraceStream.h"

namespace {

// Checks the CAN record, the functions that build and send frames, and the handler for received
// frames, by comparing frame texts and the shared head and command state. The fixture resets the
// global bus state around each test and catches output in two logs: reports through the transmit
// hook, head commands through a recording driver. Most tests are tables: a row builds, sends or
// receives one frame, and a loop compares the outcome. Dispatch rows run on a freshly reset bus
// but share one close counter, so the order of the remote rows matters.
TEST(CANMessage, AccessorsIgnorePositionsOutsideTheFrame) {
  CANMessage m;
  EXPECT_EQ(FrameText(m), "000 [0]");
  // Position 6 is the last one where a 16-bit value fits, as it takes bytes 6 and 7. The same read
  // at 7 would need byte 8 and gives 0 below. These accessors check against the 8-byte record and
  // not the length, which is still 0 here.
  m.SetUInt16(6, 0xBEEF);
  m.SetByte(0, 0x1FF);  // low 8 bits
  EXPECT_EQ(m.GetUInt16(6), 0xBEEF);
  EXPECT_EQ(m.GetInt16(6), static_cast<int16_t>(0xBEEF));
  EXPECT_EQ(m.GetByte(0), 0xFF);
  EXPECT_EQ(m.GetUInt16(7), 0);
  EXPECT_EQ(m.GetInt16(-1), 0);
  EXPECT_EQ(m.GetByte(8), 0);
  EXPECT_EQ(m.GetByte(-1), 0);
  m.SetByte(8, 1);
  m.SetUInt16(7, 0xFFFF);
  // Its upper half would land in byte 0 if only the final byte position were checked. The frame
  // text below shows byte 0 still FF and byte 1 still 00.
  m.SetUInt16(-1, 0xFFFF);
  m.SetLength(5);
  // An impossible length is ignored rather than clamped: 9 does not become 8, and -1 does not
  // become 0, so the 5 stays.
  m.SetLength(9);
  m.SetLength(-1);
  EXPECT_EQ(m.GetLength(), 5);
  EXPECT_EQ(FrameText(m), "000 [5] FF 00 00 00 00");
  m.Reset();
  // Reset also clears data beyond the length: 0xBEEF sat at bytes 6 and 7 while the length was 5.
  EXPECT_EQ(m.GetUInt16(6), 0);
  EXPECT_EQ(m.GetLength(), 0);
}

// Declared ahead because the fixture's method names it in a reference parameter. The full type
// must be defined before that method's body and before the tables.
struct DispatchCase;

class HeadMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBusState();
    RegisterTransmitHook(&RecordTransmit);
  }
  void TearDown() override {
    RegisterTransmitHook(nullptr);
    ResetBusState();
  }
  // Installing and opening are separate steps, and a head command needs both. The result is what
  // the driver returns for a send, so -1 plays a driver that refuses. A second call replaces the
  // driver but keeps the same log.
  void OpenRecordingDriver(int result = 0) {
    InstallDriver(std::make_unique<RecordingDriver>(driverLog, result));
    MarkDriverOpen();
  }
  // Each case on a fresh bus with an open driver.
  void RunDispatchCases(const std::vector<DispatchCase>& cases);
  FrameLog driverLog;
};

struct BuilderCase {
  const char* name;
  // A std::function lets lambdas with and without captures, such as those holding the NaN, share
  // one table type.
  std::function<CANMessage()> build;
  const char* frame;
};

TEST_F(HeadMessages, BuildersProduceTheCatalogueBytesAndSendNothing) {
  // Values travel low byte first. Head angles are 8192 counts a turn, cut to whole counts: 10
  // degrees is 227.6, so E3 00. Only one turn is taken off or added: 725 becomes 365, or 8305
  // counts (71 20), while 360 itself stays 8192. Target angles are in thousandths with the second
  // argument first: 0.25 gives FA 00, then -1.5 gives 24 FA.
  const BuilderCase cases[] = {
      {"position", [] { return HeadPositionMessage(90, 10); }, "210 [8] 00 00 00 00 E3 00 00 08"},
      {"position wraps", [] { return HeadPositionMessage(370, -10); }, "210 [8] 00 00 00 00 1C 1F E3 00"},
      {"position wraps once", [] { return HeadPositionMessage(725, 0); }, "210 [8] 00 00 00 00 00 00 71 20"},
      {"position 360", [] { return HeadPositionMessage(360, 0); }, "210 [8] 00 00 00 00 00 00 00 20"},
      {"position below 0 wraps", [] { return HeadPositionMessage(-3.83, 0); }, "210 [8] 00 00 00 00 00 00 A8 1F"},
      {"sync ack", [] { return SyncAckMessage(0xABCD); }, "351 [2] CD AB"},
      {"target angles", [] { return TargetAnglesMessage(7, -1.5, 0.25); }, "352 [6] 07 00 FA 00 24 FA"},
      {"confidence", [] { return TargetConfidenceMessage(7, 0.826, 1); }, "353 [4] 07 00 53 01"},
      {"status code 0", [] { return TrackerStatusMessage(0, 7); }, "6D0 [2] 00 00"},
      {"status code 2", [] { return TrackerStatusMessage(2, 7); }, "6D0 [2] 01 07"},
      {"close ack", [] { return CloseAckMessage(1); }, "6DE [1] 01"},
      {"track report", [] { return TrackReportMessage(-10, 20, 10, 15, 3, 2); }, "6DF [7] 14 00 F6 FF 0A 0F 0A"},
      {"tracking", [] { return TrackReportMessage(0, 0, 100, 1, 2, 7); }, "6DF [7] 00 00 00 00 64 01 0D"},
      {"stopped", [] { return TrackReportMessage(0, 0, 0, 0, 5, 0); }, "6DF [7] 00 00 00 00 00 00 03"},
      {"state 4", [] { return TrackReportMessage(0, 0, 0, 0, 4, 1); }, "6DF [7] 00 00 00 00 00 00 04"},
  };
  // With both the hook and an open driver in place, a builder that sent its frame would leave it
  // in one of the logs checked at the end.
  OpenRecordingDriver();
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FrameText(c.build()), c.frame);
  }
  EXPECT_EQ(transmitted.Size(), 0u);
  EXPECT_EQ(driverLog.Size(), 0u);
}

// Every field that carries a computed value, at and beyond both of its ends:
// it stops at the limit instead of wrapping to the other sign or size.
TEST_F(HeadMessages, ComputedFieldsSaturateAtTheirLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The one-turn wrap comes before the limit: 3240 becomes 2880 degrees, which is 65536 counts and
  // is held at 65535 (FF FF); -400 becomes -40 and is held at 0. Signed fields stop at 7FFF and
  // 8000, byte fields at 0 and FF, and confidence at 100 percent (64). NaN gives 0.
  const BuilderCase cases[] = {
      {"angles at the limits", [] { return TargetAnglesMessage(1, -32.768, 32.767); }, "352 [6] 01 00 FF 7F 00 80"},
      {"angles beyond", [] { return TargetAnglesMessage(1, 40.0, -33.0); }, "352 [6] 01 00 00 80 FF 7F"},
      {"angles far beyond", [] { return TargetAnglesMessage(1, -1e300, 1e300); }, "352 [6] 01 00 FF 7F 00 80"},
      {"angles not a number", [nan] { return TargetAnglesMessage(1, nan, nan); }, "352 [6] 01 00 00 00 00 00"},
      {"offsets at the limits", [] { return TrackReportMessage(-32768, 32767, 0, 0, 2, 0); },
       "6DF [7] FF 7F 00 80 00 00 01"},
      {"offsets beyond", [] { return TrackReportMessage(40000, -40000, 0, 0, 2, 0); }, "6DF [7] 00 80 FF 7F 00 00 01"},
      {"half window at the limits", [] { return TrackReportMessage(0, 0, 255, 0, 2, 0); },
       "6DF [7] 00 00 00 00 FF 00 01"},
      {"half window beyond", [] { return TrackReportMessage(0, 0, 300, -1, 2, 0); }, "6DF [7] 00 00 00 00 FF 00 01"},
      {"head count at the top", [] { return HeadPositionMessage(3240, 0); }, "210 [8] 00 00 00 00 00 00 FF FF"},
      {"head count beyond the top", [] { return HeadPositionMessage(1e9, 0); }, "210 [8] 00 00 00 00 00 00 FF FF"},
      {"head count at 0", [] { return HeadPositionMessage(0, 0); }, "210 [8] 00 00 00 00 00 00 00 00"},
      {"head count below 0", [] { return HeadPositionMessage(-400, 0); }, "210 [8] 00 00 00 00 00 00 00 00"},
      {"head angle not a number", [nan] { return HeadPositionMessage(nan, 0); }, "210 [8] 00 00 00 00 00 00 00 00"},
      {"confidence at the limits", [] { return TargetConfidenceMessage(2, 1.0, 0); }, "353 [4] 02 00 64 00"},
      {"confidence beyond", [] { return TargetConfidenceMessage(2, 1.7, 300); }, "353 [4] 02 00 64 FF"},
      {"confidence below", [] { return TargetConfidenceMessage(2, -0.5, -1); }, "353 [4] 02 00 00 00"},
      {"confidence not a number", [nan] { return TargetConfidenceMessage(2, nan, 1); }, "353 [4] 02 00 00 01"},
  };
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FrameText(c.build()), c.frame);
  }
}

struct SendCase {
  const char* name;
  // Only the driver path has a result to check; the rows that use TransmitMessage return a fixed 0
  // to fit the same signature.
  std::function<int()> send;
  const char* frame;
  bool toDriver;  // head-command output, else TransmitMessage
};

TEST_F(HeadMessages, ReportsGoThroughTheHookAndHeadCommandsToTheDriver) {
  // Filled with nines so that leftovers show. Both head-control rows reuse this record by
  // reference and must replace its identifier, its length of 8 and byte 0.
  CANMessage record = Frame(0x123, {9, 9, 9, 9, 9, 9, 9, 9});
  const SendCase cases[] = {
      {"position", [] { return SendHeadPosition(90, 10); }, "210 [8] 00 00 00 00 E3 00 00 08", true},
      {"initialise", [&] { return SendHeadInitialise(record); }, "201 [1] 04", true},
      {"operational", [&] { return SendHeadOperational(record); }, "201 [1] 03", true},
      {"sync ack",
       [] {
         TransmitMessage(SyncAckMessage(0xABCD));
         return 0;
       },
       "351 [2] CD AB", false},
      {"track report",
       [] {
         TransmitMessage(TrackReportMessage(-10, 20, 10, 15, 3, 2));
         return 0;
       },
       "6DF [7] 14 00 F6 FF 0A 0F 0A", false},
  };
  OpenRecordingDriver();
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(), 0);
    FrameLog& log = c.toDriver ? driverLog : transmitted;
    FrameLog& other = c.toDriver ? transmitted : driverLog;
    // Take also empties the log, so each row sees only its own frame, and the exact comparison
    // fails on a second one.
    EXPECT_EQ(log.Take(), std::vector<std::string>{c.frame});
    EXPECT_EQ(other.Size(), 0u);
  }
  // The head-control builders build in the record given and leave the other bytes.
  EXPECT_EQ(record.GetByte(1), 9);
  // The operational row ran after the initialise row, so sending operational does not clear this
  // flag.
  EXPECT_TRUE(headState.initialiseSent);
}

TEST_F(HeadMessages, HeadCommandsNeedAnOpenDriver) {
  CANMessage record;
  // The fixture has just reset the bus, so no driver is installed at all.
  EXPECT_EQ(SendHeadPosition(1, 1), -1);
  InstallDriver(std::make_unique<RecordingDriver>(driverLog, 0));
  EXPECT_EQ(SendHeadOperational(record), -1);  // installed but not open
  EXPECT_EQ(driverLog.Size(), 0u);
  OpenRecordingDriver(-1);
  EXPECT_EQ(SendHeadPosition(1, 1), -1);  // the driver's refusal is passed on
  // The recorder logs a frame even when it refuses it. One entry means the two earlier commands
  // never reached a driver and this one did.
  EXPECT_EQ(driverLog.Size(), 1u);
  // With no hook the reports are dropped.
  RegisterTransmitHook(nullptr);
  TransmitMessage(SyncAckMessage(1));
  EXPECT_EQ(transmitted.Size(), 0u);
}

// One received frame and its consequences. The expect function inspects the state after dispatch;
// the two lists name the exact frames sent by each route, and the empty defaults assert that
// nothing went out.
struct DispatchCase {
  const char* name;
  CANMessage message;
  std::function<void()> expect;
  std::vector<std::string> transmitted = {};
  std::vector<std::string> toDriver = {};
};

int closeRequests = 0;  // close handler calls since the cases began

void ExpectCommandsUnchanged() {
  std::lock_guard lock(commandLock);
  EXPECT_FALSE(commands.tracking || commands.startRequest || commands.stopRequest || commands.targetRequest ||
               commands.growRequest || commands.shrinkRequest || commands.sizeLocked || commands.focalChanged);
  EXPECT_EQ(commands.reportMode, 0);
  EXPECT_EQ(commands.cameraIndex, 0);
  EXPECT_EQ(commands.focalLength[0] + commands.focalLength[1], 0.0);
}

void ExpectHeadUnchanged() {
  EXPECT_EQ(headState.realAzimuth, 0.0);
  EXPECT_EQ(headState.realElevation, 0.0);
  EXPECT_FALSE(headState.azimuthFresh || headState.elevationFresh || headState.headReady);
  EXPECT_EQ(headState.syncValue, 0);
  EXPECT_EQ(headState.rollTotal, 0.0);
  ExpectCommandsUnchanged();
}

// The head's messages: angles, rotation rates, readiness, head control, sync.
std::vector<DispatchCase> HeadCases() {
  // Angles accept any length, while rates need exactly 6 bytes and sync exactly 2; otherwise the
  // frame changes nothing. Roll is the signed value in bytes 4 and 5: E8 03 is 1000 and adds
  // 0.3663, 18 FC is -1000 and subtracts it. Readiness is signalled by a 0 in byte 0, not by a 1.
  return {
      {"azimuth", Frame(MSG_AZIMUTH, {0x00, 0x08}),
       [] {
         // 0x0800 is 2048 counts at 0.043945 degrees each. The tolerance is tight enough to tell
         // this factor from 360/8192, which would give exactly 90.
         EXPECT_NEAR(headState.realAzimuth, 89.99936, 1e-9);
         EXPECT_TRUE(headState.azimuthFresh);
         EXPECT_FALSE(headState.elevationFresh);
       }},
      {"azimuth empty", Frame(MSG_AZIMUTH, {}),
       [] {
         // Missing bytes read as 0, so an empty frame still counts as a fresh angle of 0.
         EXPECT_EQ(headState.realAzimuth, 0.0);
         EXPECT_TRUE(headState.azimuthFresh);
       }},
      {"elevation any length", Frame(MSG_ELEVATION, {0xFF, 0x1F, 1, 2, 3, 4, 5, 6}),
       [] {
         // 0x1FFF is 8191 counts, times 0.043945. The six further bytes have no effect.
         EXPECT_NEAR(headState.realElevation, 359.953495, 1e-9);
         EXPECT_TRUE(headState.elevationFresh);
       }},
      {"rates", Frame(MSG_ROTATION_RATES, {0x00, 0x00, 0x00, 0x00, 0xE8, 0x03}),
       [] { EXPECT_NEAR(headState.rollTotal, 0.3663, 1e-12); }},
      {"rates negative roll", Frame(MSG_ROTATION_RATES, {0x01, 0x00, 0x02, 0x00, 0x18, 0xFC}),
       [] { EXPECT_NEAR(headState.rollTotal, -0.3663, 1e-12); }},
      {"rates short", Frame(MSG_ROTATION_RATES, {0, 0, 0, 0, 0xE8}), ExpectHeadUnchanged},
      {"rates long", Frame(MSG_ROTATION_RATES, {0, 0, 0, 0, 0xE8, 0x03, 0}), ExpectHeadUnchanged},
      {"head ready 1", Frame(MSG_HEAD_READY, {1}), ExpectHeadUnchanged},
      {"head ready 0", Frame(MSG_HEAD_READY, {0, 5}), [] { EXPECT_TRUE(headState.headReady); }},
      {"head control before ready",
       Frame(MSG_HEAD_CONTROL, {7, 7}),
       [] { EXPECT_TRUE(headState.initialiseSent); },
       {},
       {"201 [1] 04"}},
      {"sync", Frame(MSG_SYNC, {0x34, 0x12}), [] { EXPECT_EQ(headState.syncValue, 0x1234); }},
      {"sync long", Frame(MSG_SYNC, {0x34, 0x12, 0}), ExpectHeadUnchanged},
  };
}

// The remote command source's messages, in order: the close cases count on.
std::vector<DispatchCase> RemoteCases() {
  // Cameras are numbered from 1 on the bus and from 0 in the state, so numbers 0 and 3 are
  // ignored. Button, target and zoom frames of the wrong length are dropped whole. Close takes 0
  // or 1 byte; the 2-byte one neither calls the handler nor is acknowledged, so the count stays at
  // 2.
  return {
      {"buttons start", Frame(MSG_REMOTE_BUTTONS, {0x80}),
       [] {
         std::lock_guard lock(commandLock);
         EXPECT_TRUE(commands.tracking && commands.startRequest);
         EXPECT_FALSE(commands.sizeLocked || commands.growLevel || commands.shrinkLevel);
         EXPECT_EQ(commands.reportMode, 0);
       }},
      {"buttons grow, mode 3", Frame(MSG_REMOTE_BUTTONS, {0x1C}),
       [] {
         std::lock_guard lock(commandLock);
         // Tracking was already off on the fresh bus, so a frame without the start bit raises no
         // stop request.
         EXPECT_FALSE(commands.tracking || commands.stopRequest || commands.shrinkRequest);
         EXPECT_TRUE(commands.growLevel && commands.growRequest);
         EXPECT_EQ(commands.reportMode, 3);
       }},
      {"buttons lock then shrink", Frame(MSG_REMOTE_BUTTONS, {0x60}),
       [] {
         std::lock_guard lock(commandLock);
         // The level still follows its button while the size is locked; only the request is held
         // back.
         EXPECT_TRUE(commands.sizeLocked && commands.shrinkLevel);
         EXPECT_FALSE(commands.shrinkRequest);  // locked before the shrink level was given
       }},
      {"buttons long", Frame(MSG_REMOTE_BUTTONS, {0x80, 0}), ExpectHeadUnchanged},
      {"target", Frame(MSG_REMOTE_TARGET, {0xFF, 0xFF, 0x10, 0x00}),
       [] {
         std::lock_guard lock(commandLock);
         EXPECT_TRUE(commands.targetRequest);
         // Column comes first, then row, both signed: FF FF is -1 and 10 00 is 16.
         EXPECT_EQ(commands.targetColumn, -1);
         EXPECT_EQ(commands.targetRow, 16);
       }},
      {"target short", Frame(MSG_REMOTE_TARGET, {1, 2, 3}), ExpectHeadUnchanged},
      {"rates of the window", Frame(MSG_REMOTE_RATES, {0x05, 0x00, 0x00, 0x80}),
       [] {
         std::lock_guard lock(commandLock);
         EXPECT_EQ(commands.columnRate, 5);
         EXPECT_EQ(commands.rowRate, -32768);
       }},
      {"zoom camera 1", Frame(MSG_REMOTE_ZOOM, {1, 0x80, 0x00}),
       [] {
         std::lock_guard lock(commandLock);
         // Bytes 80 00 are zoom 128, halfway between the table points 0 (10 mm) and 256 (20 mm),
         // hence 15. The change is flagged because camera index 0 is the selected one.
         EXPECT_DOUBLE_EQ(commands.focalLength[0], 15.0);
         EXPECT_TRUE(commands.focalChanged);
       }},
      {"zoom camera 0", Frame(MSG_REMOTE_ZOOM, {0, 0x80, 0x00}), ExpectHeadUnchanged},
      {"zoom camera 3", Frame(MSG_REMOTE_ZOOM, {3, 0x80, 0x00}), ExpectHeadUnchanged},
      {"zoom to no focal length", Frame(MSG_REMOTE_ZOOM, {2, 0x80, 0x00}), ExpectHeadUnchanged},
      {"zoom long", Frame(MSG_REMOTE_ZOOM, {1, 0x80, 0x00, 0}), ExpectHeadUnchanged},
      {"close", Frame(MSG_REMOTE_CLOSE, {}), [] { EXPECT_EQ(closeRequests, 1); }, {"6DE [1] 01"}},
      {"close with a byte", Frame(MSG_REMOTE_CLOSE, {0x55}), [] { EXPECT_EQ(closeRequests, 2); }, {"6DE [1] 01"}},
      {"close long", Frame(MSG_REMOTE_CLOSE, {0, 0}), [] { EXPECT_EQ(closeRequests, 2); }},
      {"report without status thread", Frame(MSG_REMOTE_REPORT, {1}), ExpectHeadUnchanged},
      {"camera 2", Frame(MSG_REMOTE_CAMERA, {2}),
       [] {
         std::lock_guard lock(commandLock);
         EXPECT_EQ(commands.cameraIndex, 1);
       }},
      {"camera 0", Frame(MSG_REMOTE_CAMERA, {0}), ExpectHeadUnchanged},
      {"camera 3", Frame(MSG_REMOTE_CAMERA, {3}), ExpectHeadUnchanged},
  };
}

// Camera 0's zoom table maps 0..1024 linearly onto 10..50 mm, camera 1's gives 0.
void HeadMessages::RunDispatchCases(const std::vector<DispatchCase>& cases) {
  // The parameters are global and other tests write these tables too, so they are set before each
  // run. The zeros for camera 1 make the "zoom to no focal length" row a rejected one.
  for (int k = 0; k < 5; ++k) {
    parameters.camera[0].rel_zoom[k] = 256.0 * k;
    parameters.camera[0].focal_lng[k] = 10.0 * (k + 1);
    parameters.camera[1].focal_lng[k] = 0.0;
  }
  // Cleared once per run and not per case, because the close rows expect a running count of 1, 2,
  // 2.
  closeRequests = 0;
  RegisterCloseHandler([] { ++closeRequests; });
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // This reset leaves the transmit hook, the close handler and the parameters in place, which
    // the rows rely on. The driver is set up again after it.
    ResetBusState();
    OpenRecordingDriver();
    // The handler takes a record it may write its answer into, so it gets a copy and the table
    // stays unchanged.
    CANMessage m = c.message;
    HandleHeadMessage(m);
    c.expect();
    EXPECT_EQ(transmitted.Take(), c.transmitted);
    EXPECT_EQ(driverLog.Take(), c.toDriver);
  }
  // The handler is global and would otherwise stay registered for later tests.
  RegisterCloseHandler(nullptr);
}

TEST_F(HeadMessages, DispatcherActsOnEachHeadMessage) { RunDispatchCases(HeadCases()); }

TEST_F(HeadMessages, DispatcherActsOnEachRemoteCommand) { RunDispatchCases(RemoteCases()); }

TEST_F(HeadMessages, DispatcherIgnoresIdentifiersItDoesNotReceive) {
  // A track report is something this side sends, so hearing one must have no more effect than an
  // unknown identifier.
  RunDispatchCases({
      {"outgoing identifier", Frame(MSG_TRACK_REPORT, {1, 2, 3, 4, 5, 6, 7}), ExpectHeadUnchanged},
      {"unknown identifier", Frame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8}), ExpectHeadUnchanged},
  });
}

TEST_F(HeadMessages, HeadControlAfterReadyAnswersOperationalInTheReceivedRecord) {
  OpenRecordingDriver();
  CANMessage ready = Frame(MSG_HEAD_READY, {0});
  // Readiness decides the answer to the next head-control frame: without this step it would be 04
  // (initialise) instead of 03 (operational).
  HandleHeadMessage(ready);
  CANMessage control = Frame(MSG_HEAD_CONTROL, {4, 0xAA});
  HandleHeadMessage(control);
  EXPECT_EQ(driverLog.Take(), std::vector<std::string>{"201 [1] 03"});
  EXPECT_EQ(control.GetByte(1), 0xAA);  // beyond the length, left as received
  EXPECT_FALSE(headState.initialiseSent);
}

TEST_F(HeadMessages, ZoomForTheOtherCameraStoresWithoutFlaggingAChange) {
  // A flat table gives 100 mm at any zoom, so only the choice of camera is under test. Number 2 on
  // the bus is index 1, while index 0 stays selected.
  for (int k = 0; k < 5; ++k) {
    parameters.camera[1].rel_zoom[k] = 256.0 * k;
    parameters.camera[1].focal_lng[k] = 100.0;
  }
  CANMessage zoom = Frame(MSG_REMOTE_ZOOM, {2, 0x00, 0x02});
  HandleHeadMessage(zoom);
  std::lock_guard lock(commandLock);
  EXPECT_DOUBLE_EQ(commands.focalLength[1], 100.0);
  EXPECT_FALSE(commands.focalChanged);
}

// A zoom outside the table takes the table's end (10 mm here, not the 0.047 mm
// a line through the end segment gives at zoom 178), named once in the trace
// each time the zoom leaves the table.
TEST_F(HeadMessages, ZoomOutsideTheTableIsHeldAtItsEndAndNamedOnce) {
  // Repeated zooms make segments of zero width at both ends. Only the step from 0x100 to 0x1000
  // has a slope, so a line drawn through an end segment has nothing to divide by.
  const double zooms[] = {0x100, 0x100, 0x100, 0x1000, 0x1000}, focals[] = {10, 10, 10, 500, 500};
  for (int k = 0; k < 5; ++k)
    parameters.camera[0].rel_zoom[k] = zooms[k], parameters.camera[0].focal_lng[k] = focals[k];
  TraceConnect("test");
  // Cleared after connecting, so that only texts from the zoom messages are counted.
  recording::sent.clear();
  auto zoomTo = [](int zoom) {
    CANMessage m = Frame(MSG_REMOTE_ZOOM, {1, static_cast<uint8_t>(zoom & 0xFF), static_cast<uint8_t>(zoom >> 8)});
    HandleHeadMessage(m);
    std::lock_guard lock(commandLock);
    return commands.focalLength[0];
  };
  // 178 leaves the table and is named; 100 is still outside and stays silent. 0x800 is back
  // inside, at 10 + 490 * 1792 / 3840, about 238.7 mm, which arms the notice again, so 0xFFFF is
  // named as the second text.
  EXPECT_DOUBLE_EQ(zoomTo(178), 10);
  EXPECT_DOUBLE_EQ(zoomTo(100), 10);
  EXPECT_DOUBLE_EQ(zoomTo(0x800), 10 + 490.0 * (0x800 - 0x100) / (0x1000 - 0x100));
  EXPECT_DOUBLE_EQ(zoomTo(0xFFFF), 500);
  TraceDisconnect();
  // Fatal on failure, since the lines below index both entries.
  ASSERT_EQ(recording::sent.size(), 2u);
  // rfind with position 0 matches only at the start, so the wording after this prefix is left
  // open. 0xB2 is the 178 sent first.
  EXPECT_EQ(recording::sent[0].rfind("Zoom 0xB2 of camera 0 lies outside its table (0x100..0x1000)", 0), 0u)
      << recording::sent[0];
  EXPECT_EQ(recording::sent[1].rfind("Zoom 0xFFFF of camera 0 lies outside its table", 0), 0u) << recording::sent[1];
}

}  // namespace

// The status thread's cadence against an injected tick count that crosses the
// 32-bit wrap, its wake rules, and the per-frame report functions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "head/HeadDispatch.h"
#include "head/HeadMessages.h"
#include "head/StatusThread.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "testkit/FakeClock.h"
#include "tests/head/TestBus.h"

namespace {

using namespace std::chrono_literals;

// The centred 20 x 20 window in a 704 x 576 frame.
constexpr const char* kCentredReport = "6DF [7] F6 FF F6 FF 0A 0A 00";
constexpr const char* kStatus = "6D0 [2] 00 00";

class StatusThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBusState();
    RegisterTransmitHook(&RecordTransmit);
    SetTickSource(&FakeTick);
    Publish([](PublishedTrack& t) {
      t = PublishedTrack{};
      t.row = 278;
      t.col = 342;
      t.windowHeight = 20;
      t.windowWidth = 20;
      t.frameWidth = 704;
      t.frameHeight = 576;
    });
  }
  void TearDown() override {
    StopStatusThread();
    SetTickSource(nullptr);
    RegisterTransmitHook(nullptr);
    ResetBusState();
  }
  template <typename F>
  void Publish(F change) {
    std::lock_guard lock(reportLock);
    change(targetTrack.published);
  }
  // Frames sent once at least `count` have arrived (or after 5 s).
  std::vector<std::string> Await(size_t count) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (transmitted.Size() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(30ms);  // nothing else may follow at once
    return transmitted.Take();
  }
  // Several 100 ms passes of the thread, then what they sent.
  std::vector<std::string> AfterSomePasses() {
    std::this_thread::sleep_for(350ms);
    return transmitted.Take();
  }
  using Frames = std::vector<std::string>;
};

TEST_F(StatusThread, PeriodicReportsAcrossTheTickWrap) {
  const uint32_t start = 0xFFFFF000u;  // 4096 ms before the wrap
  fakeNow = start;
  StartStatusThread();
  // Both stored times start at 0: the first time-out sends both.
  EXPECT_EQ(Await(2), (Frames{kCentredReport, kStatus}));

  fakeNow = start + 4000;
  EXPECT_EQ(AfterSomePasses(), Frames{});
  fakeNow = start + 5000;  // past the wrap, but not more than 5000 ms
  EXPECT_EQ(AfterSomePasses(), Frames{});
  fakeNow = start + 5001;
  EXPECT_EQ(Await(1), Frames{kCentredReport});
  fakeNow = start + 15001;
  EXPECT_EQ(Await(2), (Frames{kCentredReport, kStatus}));
}

// Wakes more often than the thread's pass (requests at 50 Hz) leave the
// periodic reports due by time.
TEST_F(StatusThread, WakesMoreOftenThanAPassStillLeaveThePeriodicReports) {
  fakeNow = 100000;
  StartStatusThread();
  Await(2);
  fakeNow += 15001;
  for (auto end = std::chrono::steady_clock::now() + 500ms; std::chrono::steady_clock::now() < end;) {
    WakeStatusThread();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(transmitted.Take(), (Frames{kCentredReport, kStatus}));
}

TEST_F(StatusThread, WakeSendsOnlyForActiveOrFreshTracks) {
  fakeNow = 100000;
  StartStatusThread();
  Await(2);
  for (int state : {0, 4, 5}) {
    Publish([&](PublishedTrack& t) { t.state = state; });
    WakeStatusThread();
    EXPECT_EQ(AfterSomePasses(), Frames{}) << "state " << state;
  }
  // A tracking state reports on every wake, fresh or not.
  Publish([](PublishedTrack& t) {
    t.state = 2;
    t.row = 300;
  });
  CANMessage remoteReport = Frame(MSG_REMOTE_REPORT, {0});
  HandleHeadMessage(remoteReport);
  EXPECT_EQ(Await(1), Frames{"6DF [7] F6 FF 0C 00 0A 0A 01"});
  WakeStatusThread();
  EXPECT_EQ(Await(1), Frames{"6DF [7] F6 FF 0C 00 0A 0A 01"});
  // A fresh publication in a resting state goes out once and clears the flag.
  SetReportMode(2);
  Publish([](PublishedTrack& t) {
    t.state = 5;
    t.fresh = true;
  });
  WakeStatusThread();
  EXPECT_EQ(Await(1), Frames{"6DF [7] F6 FF 0C 00 0A 0A 0B"});
  EXPECT_EQ(AfterSomePasses(), Frames{});
  std::lock_guard lock(reportLock);
  EXPECT_FALSE(targetTrack.published.fresh);
}

// The half sizes travel in one byte each: a window too large for them (the
// robust mode follows targets of several hundred pixels) goes out as the
// largest the byte carries, not as the low byte of its size.
TEST_F(StatusThread, WindowTooLargeForTheReportIsCapped) {
  fakeNow = 100000;
  StartStatusThread();
  Await(2);
  Publish([](PublishedTrack& t) {
    t.state = 2;
    t.windowHeight = 410;  // half 205 fits
    t.windowWidth = 630;   // half 315 does not
  });
  WakeStatusThread();
  EXPECT_EQ(Await(1), Frames{"6DF [7] F6 FF F6 FF CD FF 01"});
}

TEST_F(StatusThread, RestartNoticeSendsAStatusSoon) {
  fakeNow = 100000;
  StartStatusThread();
  Await(2);
  Publish([](PublishedTrack& t) {
    t.restartPending = true;
    t.restartCode = 0;
    t.restartValue = 9;
  });
  EXPECT_EQ(Await(1), Frames{kStatus});
  std::lock_guard lock(reportLock);
  EXPECT_FALSE(targetTrack.published.restartPending);
}

TEST_F(StatusThread, PerFrameReportsOnlyWhileRunning) {
  headState.syncValue = 0x1234;
  EXPECT_EQ(ReportSync(), 0);
  EXPECT_EQ(ReportTargetAngles(1, 0.5, 0.5), -1);
  EXPECT_EQ(WakeStatusThread(), 0);
  EXPECT_EQ(transmitted.Take(), Frames{});

  fakeNow = 100000;
  EXPECT_EQ(StartStatusThread(), 0);
  EXPECT_EQ(StartStatusThread(), 0);
  Await(2);
  EXPECT_EQ(ReportSync(), 0x1234);
  EXPECT_EQ(ReportTargetAngles(0x1234, -1.5, 0.25), 0);
  EXPECT_EQ(transmitted.Take(), (Frames{"351 [2] 34 12", "352 [6] 34 12 FA 00 24 FA"}));

  EXPECT_EQ(StopStatusThread(), 0);
  EXPECT_EQ(StopStatusThread(), 0);
  EXPECT_EQ(transmitted.Take(), Frames{kCentredReport});  // the closing report, once
  EXPECT_EQ(ReportSync(), 0);
  EXPECT_EQ(ReportTargetAngles(1, 0.5, 0.5), -1);
  EXPECT_EQ(AfterSomePasses(), Frames{});
}

TEST_F(StatusThread, StoppingSaysIdleOnceBeforeTheBusCloses) {
  Publish([](PublishedTrack& t) { t.state = kTracking; });
  fakeNow = 100000;
  StartStatusThread();
  Await(2);
  EXPECT_EQ(StopStatusThread(), 0);
  EXPECT_EQ(transmitted.Take(), Frames{kCentredReport});
  EXPECT_EQ(StopStatusThread(), 0);
  EXPECT_EQ(transmitted.Take(), Frames{});
}

TEST_F(StatusThread, ConfidenceGoesOnTheBusOnlyWhenAskedFor) {
  Publish([](PublishedTrack& t) {
    t.confidence = 0.826;
    t.mode = 1;
  });
  fakeNow = 100000;
  StartStatusThread();
  Await(2);
  parameters.report_confidence = 0;
  EXPECT_EQ(ReportTargetConfidence(0x1234), 0);
  EXPECT_EQ(transmitted.Take(), Frames{});
  parameters.report_confidence = 1;
  EXPECT_EQ(ReportTargetConfidence(0x1234), 0);
  EXPECT_EQ(transmitted.Take(), Frames{"353 [4] 34 12 53 01"});
  StopStatusThread();
  transmitted.Take();
  EXPECT_EQ(ReportTargetConfidence(0x1234), -1);
  EXPECT_EQ(transmitted.Take(), Frames{});
  parameters.report_confidence = 0;
}

}  // namespace

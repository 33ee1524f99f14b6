// The automatic calibration run against a scripted head: the test sets or
// dispatches the head's reports and the tracker's published target, a
// recording driver keeps what the walk sends, and measure.out is read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <thread>

#include "calibration/CalibrationModel.h"
#include "calibration/CalibrationWalk.h"
#include "calibration/DataFolders.h"
#include "head/ControlThread.h"
#include "head/HeadDispatch.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "tests/calibration/CalibrationTestSupport.h"
#include "tests/head/TestBus.h"

namespace {

using namespace std::chrono_literals;

constexpr double kCount = kHeadDegreesPerCount;
constexpr unsigned kWindow = 20;
constexpr int kReference = 60 - kWindow / 2;

double Degrees(uint16_t count) { return count * kCount; }

// Keeps every frame handed to it and the last position sent; head-control
// frames are refused `refusals` times first.
class ScriptedDriver : public CANHWDriver {
 public:
  int Send(const CANMessage& m) override {
    sent.push_back(m);
    if (m.GetId() == MSG_HEAD_POSITION) {
      commanded = true;
      azimuth = Degrees(m.GetUInt16(6));
      elevation = Degrees(m.GetUInt16(4));
    }
    if (m.GetId() == MSG_HEAD_CONTROL && refusals > 0) {
      --refusals;
      return -1;
    }
    return 0;
  }
  std::vector<CANMessage> Take() { return std::exchange(sent, {}); }

  std::vector<CANMessage> sent;
  int refusals = 0;
  bool commanded = false;
  double azimuth = 0, elevation = 0;  // degrees
};

bool IsPosition(const CANMessage& m) { return m.GetId() == MSG_HEAD_POSITION; }
double CommandedAzimuth(const CANMessage& m) { return Degrees(m.GetUInt16(6)); }

// One tracker result: every call is a new frame.
void Publish(int col, int row) {
  std::lock_guard lock(reportLock);
  ++targetTrack.published.frames;
  targetTrack.published.col = col;
  targetTrack.published.row = row;
  targetTrack.published.windowWidth = kWindow;
  targetTrack.published.windowHeight = kWindow;
}

std::vector<std::vector<double>> MeasureLines() {
  std::vector<std::vector<double>> lines;
  std::ifstream in("measured_data/measure.out");
  for (std::string text; std::getline(in, text);) {
    std::istringstream fields(text);
    lines.emplace_back();
    for (double v; fields >> v;) lines.back().push_back(v);
  }
  return lines;
}

// A camera that sees the target `pixelsPerDegree` further right for every
// degree the head turns to higher azimuth, and lower for higher elevation.
struct LinearWorld {
  double startAzimuth = 10, startElevation = 10;
  int startColumn = 312, startRow = 248;
  double pixelsPerDegree = 26;
  int Column(double azimuth) const {
    return startColumn + static_cast<int>(std::lround(pixelsPerDegree * std::remainder(azimuth - startAzimuth, 360)));
  }
  int Row(double elevation) const {
    return startRow + static_cast<int>(std::lround(pixelsPerDegree * std::remainder(elevation - startElevation, 360)));
  }
};

class WalkTest : public CalibrationDirTest {
 protected:
  void SetUp() override {
    CalibrationDirTest::SetUp();
    ResetBusState();
    auto head = std::make_unique<ScriptedDriver>();
    head_ = head.get();
    InstallDriver(std::move(head));
    MarkDriverOpen();
    Publish(world_.startColumn, world_.startRow);
    BeginCalibrationRun();
    SetGridPointCount(9);
    headState.headReady = true;
    headState.initialiseSent = true;
  }
  void TearDown() override {
    ResetBusState();
    ResetParameters();
    ResetTrack();
    SetGridPointCount(25);
    CalibrationDirTest::TearDown();
  }

  // One pass of the control thread; what went to the head in it.
  std::vector<CANMessage> Pass() {
    CalibrationWalkStep(record_, passDriver_);
    return head_->Take();
  }
  // The head's reports as the dispatcher takes them from the bus.
  static void Report(uint16_t id, double degrees) {
    const auto count = static_cast<uint16_t>(std::lround(std::fmod(degrees + 360, 360) / kCount));
    CANMessage m = Frame(id, {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
    HandleHeadMessage(m);
  }
  static void ReportAzimuth(double degrees) { Report(MSG_AZIMUTH, degrees); }
  static void ReportElevation(double degrees) { Report(MSG_ELEVATION, degrees); }
  // An ideal head: it is at once where it was last sent, reports both angles,
  // and the tracker sees the target where the world puts it.
  void HeadFollows() {
    if (head_->commanded) {
      azimuth_ = head_->azimuth;
      elevation_ = head_->elevation;
    }
    Publish(world_.Column(azimuth_), world_.Row(elevation_));
    ReportAzimuth(azimuth_);
    ReportElevation(elevation_);
  }
  // Passes with the ideal head until `done` holds after a pass, before the
  // head has followed it; false after `limit` passes.
  template <typename Done>
  bool RunUntil(Done done, int limit = 5000) {
    for (int i = 0; i < limit; ++i) {
      lastSent_ = Pass();
      if (done()) return true;
      HeadFollows();
    }
    return false;
  }
  void StartAtWorldStart() {
    azimuth_ = world_.startAzimuth;
    elevation_ = world_.startElevation;
    ReportAzimuth(azimuth_);
    ReportElevation(elevation_);
    RequestCalibrationWalk(world_.startAzimuth, world_.startElevation);
  }

  LinearWorld world_;
  ScriptedDriver* head_ = nullptr;
  ScriptedDriver passDriver_;  // the driver the control thread hands to the pass
  CANMessage record_;
  double azimuth_ = 0, elevation_ = 0;
  std::vector<CANMessage> lastSent_;  // by the last pass of RunUntil
};

TEST_F(WalkTest, NothingHappensWithoutARequest) {
  ReportAzimuth(10);
  ReportElevation(10);
  EXPECT_TRUE(Pass().empty());
  EXPECT_FALSE(std::filesystem::exists("measured_data"));
}

struct GateCase {
  const char* name;
  bool initialised, ready, azimuthFresh, elevationFresh;
  bool initialiseSent, started;
};

class WalkGateTest : public WalkTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(WalkGateTest, AReadyHeadWithFreshAnglesLetsTheRunStart) {
  const GateCase c = GetParam();
  headState.initialiseSent = c.initialised;
  headState.headReady = c.ready;
  headState.azimuthFresh = c.azimuthFresh;
  headState.elevationFresh = c.elevationFresh;
  RequestCalibrationWalk(10, 10);
  const std::vector<CANMessage> sent = Pass();

  std::vector<std::string> expected;
  if (c.initialiseSent) expected.push_back("201 [1] 04");
  if (c.started) {
    expected.push_back("201 [1] 03");
    expected.push_back(FrameText(sent.back()));
    EXPECT_TRUE(IsPosition(sent.back()));
  }
  std::vector<std::string> texts;
  texts.reserve(sent.size());
  for (const CANMessage& m : sent) texts.push_back(FrameText(m));
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(calibrationWalk.run.Step(), c.started ? 0 : -1);
  EXPECT_EQ(MeasureLines().size(), c.started ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Gates, WalkGateTest,
                         ::testing::Values(GateCase{"Ready", true, true, true, true, false, true},
                                           GateCase{"NotInitialised", false, true, true, true, true, true},
                                           GateCase{"NotReady", false, false, true, true, true, false},
                                           GateCase{"AzimuthStale", true, true, false, true, false, false},
                                           GateCase{"ElevationStale", true, true, true, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkTest, TheOperationalMessageIsRepeatedUntilTheDriverTakesIt) {
  head_->refusals = 2;
  ReportAzimuth(10);
  ReportElevation(10);
  RequestCalibrationWalk(10, 10);
  const std::vector<CANMessage> sent = Pass();
  ASSERT_EQ(sent.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FrameText(sent[i]), "201 [1] 03");
  EXPECT_TRUE(IsPosition(sent[3]));
  EXPECT_EQ(MeasureLines(), (std::vector<std::vector<double>>{{0, 0, 0, 0, 0, 0}}));
}

TEST_F(WalkTest, ReferenceColumnComesFromThePublishedWindow) {
  for (auto [width, reference] : {std::pair{0u, 60}, {20u, 50}, {25u, 48}, {40u, 40}}) {
    {
      std::lock_guard lock(reportLock);
      targetTrack.published.windowWidth = width;
    }
    BeginCalibrationRun();
    EXPECT_EQ(calibrationWalk.referenceColumn, reference) << "window " << width;
  }
  EXPECT_NE(CalibrationModelInstance(), nullptr);
}

// Sizing with the target 30 pixels further left after every step, 8 steps
// from the reference: 8 / (5 - 1) * 0.17578 degrees for 25 points.
TEST_F(WalkTest, EightSizingStepsGiveTheGridStepOf25Points) {
  SetGridPointCount(25);
  Publish(kReference + 8 * 30, 248);
  StartAtWorldStart();
  for (int i = 0; i < 200 && !calibrationWalk.run.SizingDone(); ++i) {
    Pass();
    HeadFollows();
    Publish(kReference + (8 - calibrationWalk.run.sizingSteps) * 30, 248);
  }
  ASSERT_TRUE(calibrationWalk.run.SizingDone());
  EXPECT_DOUBLE_EQ(calibrationWalk.run.gridStep, 0.35156);
  const auto lines = MeasureLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], (std::vector<double>{0, 0, 0, kWindow, 0.35156, 8}));
  EXPECT_EQ(calibrationWalk.run.sizingSteps, 0);
}

struct WrapCase {
  const char* name;
  double reported;  // degrees, the start being 0
  bool arrived;
};

class SizingWrapTest : public WalkTest, public ::testing::WithParamInterface<WrapCase> {};

// During sizing an azimuth error of 350 degrees or more loses 360 and is not
// made absolute again, so 355 counts as -5: arrived.
TEST_P(SizingWrapTest, AzimuthErrorWrapsOnce) {
  const WrapCase c = GetParam();
  ReportAzimuth(0);
  ReportElevation(10);
  RequestCalibrationWalk(0, 10);
  Pass();  // start line, move to the start
  headState.realAzimuth = c.reported;
  EXPECT_TRUE(Pass().empty());  // the head is seen there; the tracker has not yet seen it
  for (uint32_t i = 0; i < kSettleFrames; ++i) Publish(world_.startColumn, world_.startRow);
  const std::vector<CANMessage> sent = Pass();
  ASSERT_EQ(sent.size(), c.arrived ? 1u : 0u);
  if (c.arrived) {
    EXPECT_NEAR(std::remainder(CommandedAzimuth(sent[0]) - (c.reported - kSizingStep), 360), 0, kCount);
    EXPECT_EQ(calibrationWalk.run.sizingSteps, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, SizingWrapTest,
                         ::testing::Values(WrapCase{"JustBelowZero", 359.95, true}, WrapCase{"FiveBelow", 355, true},
                                           WrapCase{"BelowTheWrap", 349.9, false},
                                           WrapCase{"WithinTolerance", 0.08, true},
                                           WrapCase{"BeyondTolerance", 0.1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole run of nine points with an ideal head: start and sizing lines, the
// first point at the start, the spiral's points, the end-of-walk message.
TEST_F(WalkTest, NinePointRunRecordsTheStartAndTheSpiral) {
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.request.walkDone.load(); }));
  EXPECT_FALSE(calibrationWalk.request.calibrationMode);
  EXPECT_EQ(calibrationWalk.run.Step(), -1);
  EXPECT_TRUE(calibrationWalk.run.gridOffsets.azimuth.empty());

  const auto lines = MeasureLines();
  ASSERT_EQ(lines.size(), 2u + 9u);
  EXPECT_EQ(lines[0], (std::vector<double>(6, 0.0)));
  const int sizingSteps = static_cast<int>(lines[1][5]);
  // The target goes from column 312 to within 5 of the reference 50, at 26 pixels a degree,
  // in steps of 4 head counts, now and then 5 as the head's counts are truncated.
  EXPECT_NEAR(sizingSteps, (312 - 50) / 26.0 / kSizingStep, 5);
  const double spacing = sizingSteps / 2.0 * kSizingStep;
  EXPECT_EQ(lines[1], (std::vector<double>{0, 0, 0, kWindow, lines[1][4], double(sizingSteps)}));
  EXPECT_NEAR(lines[1][4], spacing, 1e-5);

  // The first point is the start, at the image position seen there before sizing.
  EXPECT_NEAR(lines[2][0], world_.startAzimuth, kCount);
  EXPECT_NEAR(lines[2][1], world_.startElevation, kCount);
  const int startColumn = world_.Column(lines[2][0]), startRow = world_.Row(lines[2][1]);
  EXPECT_EQ(lines[2][2], startColumn);
  EXPECT_EQ(lines[2][3], startRow);
  const GridOffsets grid = GenerateGridOffsets(9, spacing);
  for (int i = 1; i < 9; ++i) {
    const std::vector<double>& point = lines[2 + i];
    EXPECT_NEAR(point[0] - lines[1 + i][0], grid.azimuth[i - 1], 2.5 * kCount) << "point " << i;
    EXPECT_NEAR(point[1] - lines[1 + i][1], grid.elevation[i - 1], 2.5 * kCount) << "point " << i;
    EXPECT_EQ(point[2], world_.Column(point[0])) << "point " << i;
    EXPECT_EQ(point[3], world_.Row(point[1])) << "point " << i;
  }
  // The end-of-walk message leaves through the driver the control thread hands over.
  ASSERT_EQ(passDriver_.sent.size(), 1u);
  EXPECT_EQ(FrameText(passDriver_.sent[0]), "201 [1] 00");

  std::lock_guard lock(commandLock);
  EXPECT_FALSE(commands.tracking);
  // The tracker was sent back to the start's target at the first point.
  EXPECT_EQ(commands.targetColumn, 2 * (startColumn + 10));
  EXPECT_EQ(commands.targetRow, 2 * (startRow + 10 + 4));
}

TEST_F(WalkTest, ProgressShowsEachPhaseAndTheGridPointsInTurn) {
  EXPECT_EQ(CalibrationWalkProgress().phase, WalkStage::kIdle);
  StartAtWorldStart();
  EXPECT_EQ(CalibrationWalkProgress().phase, WalkStage::kStarting);  // before the control thread takes it up
  std::vector<WalkStage> phases;
  std::vector<int> points;  // recorded points as the grid phase shows them, each once
  ASSERT_TRUE(RunUntil([&] {
    const WalkProgress p = CalibrationWalkProgress();
    if (phases.empty() || phases.back() != p.phase) phases.push_back(p.phase);
    if (p.phase == WalkStage::kGrid) {
      EXPECT_EQ(p.pointCount, 9);
      if (points.empty() || points.back() != p.pointsRecorded) points.push_back(p.pointsRecorded);
    }
    return calibrationWalk.request.walkDone.load();
  }));
  EXPECT_EQ(phases, (std::vector<WalkStage>{WalkStage::kSizing, WalkStage::kGrid, WalkStage::kDone}));
  EXPECT_EQ(points, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  const WalkProgress done = CalibrationWalkProgress();
  EXPECT_EQ(done.pointsRecorded, 9);
  EXPECT_EQ(done.pointCount, 9);
  BeginCalibrationRun();  // a new control-thread run forgets it
  EXPECT_EQ(CalibrationWalkProgress().phase, WalkStage::kIdle);
}

// A line that cannot be written ends the walk at once: the head hears the end,
// the tracker stops, and the reason is named.
TEST_F(WalkTest, APointThatCannotBeWrittenEndsTheWalkAtOnce) {
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return MeasureLines().size() >= 3; }));  // start, sizing, first point
  std::filesystem::rename("measured_data/measure.out", "measured_data/kept.out");
  std::filesystem::create_directory("measured_data/measure.out");
  testing::internal::CaptureStderr();
  const bool ended = RunUntil([] { return calibrationWalk.request.walkDone.load(); });
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_NE(said.find("Calibration walk stopped: a point could not be written: ./measured_data/measure.out: Is a "
                      "directory"),
            std::string::npos)
      << said;
  EXPECT_FALSE(calibrationWalk.request.calibrationMode);
  EXPECT_EQ(calibrationWalk.run.Step(), -1);
  ASSERT_EQ(passDriver_.sent.size(), 1u);
  EXPECT_EQ(FrameText(passDriver_.sent[0]), "201 [1] 00");
  std::lock_guard lock(commandLock);
  EXPECT_FALSE(commands.tracking);
}

uint32_t walkTestTick = 0;
uint32_t WalkTestTick() { return walkTestTick; }

// Frames that stop (the sequence ended) end the walk after a time-out; what
// it measured stays.
TEST_F(WalkTest, AWalkWithoutFramesEndsAfterATimeOut) {
  SetTickSource(&WalkTestTick);
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return MeasureLines().size() >= 3; }));
  const auto measured = MeasureLines();
  testing::internal::CaptureStderr();
  for (int second = 0; second <= 10 && !calibrationWalk.request.walkDone; ++second) {
    walkTestTick += 1000;
    ReportAzimuth(azimuth_);  // the head still reports; the tracker does not
    ReportElevation(elevation_);
    Pass();
    if (second < 9) {
      EXPECT_FALSE(calibrationWalk.request.walkDone) << second;
    }
  }
  const std::string said = testing::internal::GetCapturedStderr();
  SetTickSource(nullptr);
  EXPECT_TRUE(calibrationWalk.request.walkDone);
  EXPECT_FALSE(calibrationWalk.request.calibrationMode);
  EXPECT_NE(said.find("Calibration walk stopped: no frame from the tracker for 10 s"), std::string::npos) << said;
  ASSERT_EQ(passDriver_.sent.size(), 1u);
  EXPECT_EQ(FrameText(passDriver_.sent[0]), "201 [1] 00");
  EXPECT_EQ(MeasureLines(), measured);
}

// A run cut short in the middle (the control thread stopped) leaves no watch
// behind: the next run, begun while the tracker's frames stood still for
// longer than the time-out, watches its own frames from its first pass.
TEST_F(WalkTest, ANewRunWatchesTheTrackersFramesAfresh) {
  SetTickSource(&WalkTestTick);
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return MeasureLines().size() >= 3; }));
  BeginCalibrationRun();
  walkTestTick += 11000;
  StartAtWorldStart();
  testing::internal::CaptureStderr();
  Pass();
  const std::string said = testing::internal::GetCapturedStderr();
  SetTickSource(nullptr);
  EXPECT_FALSE(calibrationWalk.request.walkDone) << said;
  EXPECT_EQ(said.find("no frame from the tracker"), std::string::npos) << said;
}

TEST_F(WalkTest, AGridMoveIsSentInTenParts) {
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.run.Step() == 2; }));
  const double from = MeasureLines().back()[0];
  const double move = calibrationWalk.run.gridOffsets.azimuth[0];
  ASSERT_GT(move, 0);               // the spiral's first move is to higher azimuth
  ASSERT_EQ(lastSent_.size(), 1u);  // the first part went out with the point
  std::vector<double> parts{CommandedAzimuth(lastSent_[0]) - from};
  for (int i = 0; calibrationWalk.run.Step() == 2 && i < 40; ++i) {
    HeadFollows();
    const std::vector<CANMessage> sent = Pass();
    // At the target the head waits for the tracker's view without sending.
    if (calibrationWalk.run.Step() == 2 && !sent.empty()) {
      ASSERT_EQ(sent.size(), 1u);
      parts.push_back(CommandedAzimuth(sent[0]) - from);
    }
  }
  // Each part ends k tenths of the way, to the head's whole counts.
  ASSERT_EQ(parts.size(), 10u);
  for (size_t k = 0; k < parts.size(); ++k) EXPECT_NEAR(parts[k], move * (k + 1) / 10, kCount) << "part " << k + 1;
}

struct SpacingCase {
  const char* name;
  int points;
  double pixelsPerDegree;  // sets the number of sizing steps
  double startAzimuth, startElevation;
};

class WalkSpacingTest : public WalkTest, public ::testing::WithParamInterface<SpacingCase> {};

// Parts shorter than a head count, parts whose truncation would add up past
// the target, and grids across 0 degrees all end the run.
TEST_P(WalkSpacingTest, TheRunFinishes) {
  const SpacingCase c = GetParam();
  world_.pixelsPerDegree = c.pixelsPerDegree;
  world_.startAzimuth = c.startAzimuth;
  world_.startElevation = c.startElevation;
  SetGridPointCount(c.points);
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.request.walkDone.load(); }, 20000));
  const auto lines = MeasureLines();
  ASSERT_EQ(lines.size(), 2u + c.points);
  const double spacing = lines[1][4];
  for (size_t i = 2; i < lines.size(); ++i) {
    EXPECT_NEAR(lines[i][0], c.startAzimuth, spacing * 3) << "point " << i - 1;
    EXPECT_NEAR(lines[i][1], c.startElevation, spacing * 3) << "point " << i - 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Spacings, WalkSpacingTest,
                         ::testing::Values(SpacingCase{"EightStepsOf25", 25, 186, 10, 10},
                                           SpacingCase{"FiftySevenStepsOf25", 25, 26, 10, 10},
                                           SpacingCase{"FiftySevenStepsOf9", 9, 26, 10, 10},
                                           SpacingCase{"AroundTheHorizon", 25, 60, 10, 0},
                                           SpacingCase{"FromMinus90", 9, 60, -90, 1},
                                           SpacingCase{"AcrossNorth", 49, 60, 0, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkTest, AMoveWithoutAzimuthWaitsForAFreshAzimuth) {
  StartAtWorldStart();
  // Point 2 starts the spiral's second move, in elevation only.
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.run.Step() == 3; }));
  EXPECT_FALSE(headState.azimuthFresh);
  const double targetEl = calibrationWalk.run.targetElevation;
  EXPECT_NE(targetEl, elevation_);
  // The head reaches the target, but reports only its elevation: nothing
  // moves on, however many frames the tracker has seen there.
  headState.realElevation = targetEl;
  headState.elevationFresh = true;
  elevation_ = targetEl;
  for (int i = 0; i < kDisplacementSlots; ++i) Publish(world_.Column(azimuth_), world_.Row(elevation_));
  EXPECT_TRUE(Pass().empty());
  const size_t points = MeasureLines().size();
  EXPECT_EQ(calibrationWalk.run.Step(), 3);
  headState.realAzimuth = azimuth_;
  headState.azimuthFresh = true;
  std::vector<CANMessage> sent;
  for (int i = 0; i < kDisplacementSlots && sent.empty(); ++i) {
    Publish(world_.Column(azimuth_), world_.Row(elevation_));
    sent = Pass();
  }
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(calibrationWalk.run.Step(), 4);
  EXPECT_EQ(MeasureLines().size(), points + 1);
}

// The tracker sees the head a frame or more late: at the start the tracker is
// sent back to the target first, and the point is recorded and the head moved
// on only after it has published kSettleFrames results since.
TEST_F(WalkTest, ThePointWaitsForTheTrackersViewOfTheHeadAtRest) {
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.run.Step() == 1; }));
  HeadFollows();  // at the start
  const size_t lines = MeasureLines().size();
  // Passes with fresh head reports but no new frame change nothing.
  for (int i = 0; i < 5; ++i) {
    ReportAzimuth(azimuth_);
    ReportElevation(elevation_);
    EXPECT_TRUE(Pass().empty());
  }
  {
    std::lock_guard lock(commandLock);
    EXPECT_FALSE(commands.targetRequest);
  }
  std::vector<int> sentAfterFrames;  // frames published before the pass that sent the move
  for (uint32_t frame = 1; frame <= 2 * kSettleFrames + 1 && sentAfterFrames.empty(); ++frame) {
    Publish(world_.Column(azimuth_), world_.Row(elevation_));
    if (!Pass().empty()) sentAfterFrames.push_back(static_cast<int>(frame));
    if (frame == kSettleFrames) {
      std::lock_guard lock(commandLock);
      EXPECT_TRUE(commands.targetRequest) << "the re-target goes out once the view has settled";
    }
  }
  ASSERT_EQ(sentAfterFrames, std::vector<int>{2 * static_cast<int>(kSettleFrames)});
  EXPECT_EQ(MeasureLines().size(), lines + 1);
  EXPECT_EQ(calibrationWalk.run.Step(), 2);
}

struct SettleCase {
  const char* name;
  int type, length, skip;  // the tracker's prediction settings
  int frames;              // tracker results at point 2 before the head moves on
};

class PointSettleTest : public WalkTest, public ::testing::WithParamInterface<SettleCase> {};

// After the first point the head moves on only once the tracker's motion
// prediction has seen nothing but the head at rest.
TEST_P(PointSettleTest, TheNextMoveWaitsForThePredictionToRest) {
  const SettleCase c = GetParam();
  parameters.predict_type = c.type;
  parameters.predict_length = c.length;
  parameters.predict_active_skip = c.skip;
  StartAtWorldStart();
  ASSERT_TRUE(
      RunUntil([] { return calibrationWalk.run.Step() == 2 && calibrationWalk.run.tenthsSent == kGridMoveParts; }));
  HeadFollows();
  EXPECT_TRUE(Pass().empty());  // the head is seen at point 2
  int frames = 0;
  for (bool moved = false; !moved && frames < 2 * kDisplacementSlots;) {
    Publish(world_.Column(azimuth_), world_.Row(elevation_));
    ++frames;
    moved = !Pass().empty();
  }
  EXPECT_EQ(frames, c.frames);
  EXPECT_EQ(calibrationWalk.run.Step(), 3);
}

INSTANTIATE_TEST_SUITE_P(Predictions, PointSettleTest,
                         ::testing::Values(SettleCase{"Defaults", 1, 5, 0, 6}, SettleCase{"Skipping", 1, 3, 2, 6},
                                           SettleCase{"NoPrediction", 0, 5, 0, 2},
                                           SettleCase{"ShortHistory", 1, 0, 0, 2},
                                           SettleCase{"HistoryBeyondItsSlots", 1, 1000, 0, kDisplacementSlots + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkTest, ASecondRotateMovesTheStartAndKeepsTheStep) {
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.run.sizingSteps == 3; }));
  RequestCalibrationWalk(12, 11);
  EXPECT_EQ(calibrationWalk.run.Step(), 0);
  EXPECT_EQ(calibrationWalk.run.sizingSteps, 3);
  // Sizing goes on; the grid then starts at the new start.
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.run.SizingDone(); }));
  EXPECT_EQ(calibrationWalk.run.Step(), 1);
  EXPECT_NEAR(calibrationWalk.run.targetAzimuth, 12, 1e-9);
  EXPECT_NEAR(calibrationWalk.run.targetElevation, 11, 1e-9);
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.request.walkDone.load(); }));
  const auto lines = MeasureLines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_NEAR(lines[2][0], 12, kCount);
  EXPECT_NEAR(lines[2][1], 11, kCount);
}

TEST_F(WalkTest, AFinishedRunStaysFinishedUntilTheNextRotate) {
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.request.walkDone.load(); }));
  Pass();
  HeadFollows();
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(MeasureLines().size(), 11u);
  // The next Rotate runs again from its own start line.
  RequestCalibrationWalk(world_.startAzimuth, world_.startElevation);
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.request.walkDone.load(); }));
  const auto lines = MeasureLines();
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[11], (std::vector<double>(6, 0.0)));
}

// Through the control thread: Rotate reaches the walk, and a head that never
// takes the operational message does not keep the thread from stopping.
class FakeHeadLink : public CANHWDriver {
 public:
  int Open(int, int) override { return 0; }
  int Close() override { return 0; }
  int Receive(int, CANMessage& m) override {
    const int n = receives_++;
    if (n == 0) {
      m = Frame(MSG_HEAD_READY, {0});
    } else if (n == 1) {
      m = Frame(MSG_AZIMUTH, {0, 1});
    } else if (n == 2) {
      m = Frame(MSG_ELEVATION, {0, 1});
    } else {
      std::this_thread::sleep_for(5ms);
      return 0;
    }
    return 1;
  }
  int Send(const CANMessage& m) override {
    if (m.GetId() == MSG_HEAD_CONTROL && m.GetByte(0) == kHeadOperational) ++operationalAttempts;
    return -1;
  }
  static inline std::atomic<int> operationalAttempts{0};

 private:
  int receives_ = 0;
};

// The tracker stopping in the middle of a walk (SIGTERM, a close) says the
// walk was cut short, on standard error and in measure.out.
TEST_F(WalkTest, ARefusedOperationalMessageEndsWithTheControlThreadAndTheWalkIsCutShort) {
  ResetBusState();
  FakeHeadLink::operationalAttempts = 0;
  SetDriverFactory([](int) -> std::unique_ptr<CANHWDriver> { return std::make_unique<FakeHeadLink>(); });
  InstallCalibrationWalk();
  const unsigned runs = CalibrationRunsBegun();
  StartControlThread();
  ASSERT_TRUE(WaitForCalibrationRun(runs, 5000));
  EXPECT_EQ(RequestRotation(-5, 10), 0);
  EXPECT_EQ(calibrationWalk.request.startAzimuth, -5.0);
  EXPECT_EQ(calibrationWalk.request.startElevation, 10.0);
  for (int i = 0; i < 500 && FakeHeadLink::operationalAttempts < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(FakeHeadLink::operationalAttempts, 3);
  const auto before = std::chrono::steady_clock::now();
  testing::internal::CaptureStderr();
  StopControlThread();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  SetDriverFactory(nullptr);
  RegisterCalibrationWalk({});
  EXPECT_EQ(MeasureLines(), (std::vector<std::vector<double>>{{0, 0, 0, 0, 0, 0}, {}}));
  EXPECT_NE(
      ReadText("measured_data/measure.out").find("\n# walk cut short: the tracker stopped after 0 of its 9 points\n"),
      std::string::npos)
      << ReadText("measured_data/measure.out");
  EXPECT_NE(err.find("orbivex: Calibration walk cut short: the tracker stopped after 0 of its 9 points; measure.out "
                     "keeps the points measured so far"),
            std::string::npos)
      << err;
}

// measured_data is one process's while it walks: a second walk there says why
// it cannot start and writes nothing.
TEST_F(WalkTest, ASecondWalkInTheSameFolderIsRefusedAndWritesNothing) {
  std::string why;
  UniqueFd otherWalk = HoldFolder(kMeasuredFolder, why);  // another process's walk, as the lock sees it
  ASSERT_TRUE(otherWalk.Valid()) << why;
  testing::internal::CaptureStderr();
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.request.walkDone.load(); }));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("orbivex: Calibration walk not started: cannot walk in measured_data: another process holds it"),
            std::string::npos)
      << err;
  EXPECT_FALSE(std::filesystem::exists("measured_data/measure.out"));
  // Once the other walk has ended, this one runs.
  otherWalk.Reset();
  StartAtWorldStart();
  ASSERT_TRUE(RunUntil([] { return calibrationWalk.request.walkDone.load(); }));
  EXPECT_EQ(MeasureLines().size(), 11u);
}

}  // namespace

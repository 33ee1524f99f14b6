// The status line's text from two samples: state in words with the
// confidence, what is wrong with the video, rates over the time between the
// samples, the head (signed), the bus and a calibration walk; and its layout
// at any width.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/StatusLine.h"

namespace {

// Builds a sample that is healthy throughout: tracking, video playing, bus connected. Each test
// then changes just the fields it is about. The three parameters are what the rates are made from.
// The usual pair, 1000 ms with 15 and 10 frames and 1500 ms with 20 and 12, gives 5 captured and 2
// tracked frames in half a second, so 10.0 and 4.0 fps.
StatusSample Sample(uint64_t timeMs, uint32_t captured, uint32_t tracked) {
  StatusSample s;
  s.timeMs = timeMs;
  s.state = 2;
  s.confidence = 0.82;
  s.capture.phase = CapturePhase::kPlaying;
  s.capturedFrames = captured;
  s.trackedFrames = tracked;
  // These values carry more or fewer digits than the text shows, which pins the rounding: 4.24
  // becomes 4.2, 12.346 becomes 12.35 and -1.2 becomes -1.20.
  s.stepMs = 4.24;
  s.azimuth = 12.346;
  s.elevation = -1.2;
  s.busName = "slcan:/dev/pts/3";
  s.busConnected = true;
  s.busFramesIn = 120;
  s.busFramesOut = 240;
  return s;
}

TEST(StatusLine, StatesInWords) {
  // 4 has no word of its own, so it falls back to its number, although 5 after it does have one.
  const std::pair<int, const char*> cases[] = {{0, "Idle"}, {1, "Acquiring"}, {2, "Tracking"},
                                               {3, "Lost"}, {5, "Stopped"},   {4, "State 4"}};
  for (const auto& [state, words] : cases) EXPECT_EQ(StateInWords(state), words);
}

// Compares the whole text, so the order of the parts, the separators and the number of decimals
// are all fixed here. A deliberate change of wording has to be made in these strings too.
TEST(StatusLine, TextOverTwoSamples) {
  struct Case {
    const char* name;
    StatusSample before, now;
    std::string expected;
  };
  StatusSample disconnected = Sample(1500, 20, 12);
  disconnected.busConnected = false;
  // An empty name is shown as "(none)". Being disconnected also moves the bus part forward, to
  // stand right after the state and before the rates.
  disconnected.busName.clear();
  disconnected.busErrors = 3;
  disconnected.state = 3;
  StatusSample sizing = Sample(1500, 20, 12);
  sizing.walk = {WalkStage::kSizing, 0, 0};
  StatusSample grid = Sample(1500, 20, 12);
  // The walk counts its points from 0 and the text from 1, so 2 of 25 reads "point 3 of 25".
  grid.walk = {WalkStage::kGrid, 2, 25};
  StatusSample done = Sample(1500, 20, 12);
  done.walk = {WalkStage::kDone, 9, 9};
  StatusSample droppedBefore = Sample(1000, 15, 10), droppedNow = Sample(1500, 20, 12);
  // The text gives the drops between the samples, 7 - 4 = 3, not the running total. In the other
  // cases the counter does not move and the part is left out.
  droppedBefore.droppedFrames = 4;
  droppedNow.droppedFrames = 7;
  const std::string tracking = "Tracking, confidence 0.82";
  const std::string rates = " | capture 10.0 fps, tracking 4.0 fps, step 4.2 ms | head az 12.35 el -1.20 | ";
  const std::string bus = "bus slcan:/dev/pts/3 connected, in 120, out 240, errors 0";
  // With no time between the samples the rates are 0.0 instead of a division by zero. The wrapped
  // counters rely on unsigned 32-bit subtraction: from 0xFFFFFFFB to 0 is 5 frames and from
  // 0xFFFFFFFE to 0 is 2, the same rates as without a wrap. With the bus away the head angles come
  // last, so the closing " | " of three characters is cut from the rates.
  const Case cases[] = {
      {"half a second apart", Sample(1000, 15, 10), Sample(1500, 20, 12), tracking + rates + bus},
      {"no time between", Sample(1500, 15, 10), Sample(1500, 20, 12),
       tracking + " | capture 0.0 fps, tracking 0.0 fps, step 4.2 ms | head az 12.35 el -1.20 | " + bus},
      {"counter wrapped", Sample(1000, 0xFFFFFFFB, 0xFFFFFFFE), Sample(1500, 0, 0),
       tracking + " | capture 10.0 fps, tracking 4.0 fps, step 4.2 ms | head az 12.35 el -1.20 | " + bus},
      {"bus away", Sample(1000, 15, 10), disconnected,
       "Lost, confidence 0.82 | bus (none) not connected, in 120, out 240, errors 3" +
           rates.substr(0, rates.size() - 3)},
      {"sizing", Sample(1000, 15, 10), sizing, tracking + rates + bus + " | calibration sizing"},
      {"grid", Sample(1000, 15, 10), grid, tracking + rates + bus + " | calibration grid, point 3 of 25"},
      {"done", Sample(1000, 15, 10), done, tracking + rates + bus + " | calibration done, 9 points"},
      {"frames dropped", droppedBefore, droppedNow,
       tracking + " | capture 10.0 fps, tracking 4.0 fps, 3 dropped, step 4.2 ms | head az 12.35 el -1.20 | " + bus},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(c.before, c.now), c.expected) << c.name;
}

// Checks the alert flag together with the words, on the leading parts only, so a case need not
// spell out the rates and the bus that follow.
TEST(StatusLine, SaysWhatIsWrongInWords) {
  struct Case {
    const char* name;
    std::function<void(StatusSample&)> change;
    std::vector<StatusPart> expected;  // the first parts
  };
  // A confidence of 0.5 still counts as good, while 0.31 is called low and turns the state part
  // into an alert. Idle and Stopped show no confidence, although the sample still carries 0.82.
  const Case cases[] = {
      {"no video",
       [](StatusSample& s) {
         s.state = 0;
         s.capture = {CapturePhase::kNoSource, "sample/img/%04d.png", "no such folder: sample/img"};
       },
       {{"Idle", false}, {"no video: sample/img/%04d.png: no such folder: sample/img", true}}},
      {"end of footage",
       [](StatusSample& s) { s.capture.phase = CapturePhase::kEnded; },
       {{"Tracking, confidence 0.82", false}, {"end of footage", true}}},
      {"end of footage cut short",
       [](StatusSample& s) {
         // The detail is appended to "end of footage", but the source name does not appear.
         // Without a source, in the first case, both the name and the reason are shown.
         s.capture = {CapturePhase::kEnded, "run.avi", "early, after 16 of the 30 frames the recording states"};
       },
       {{"Tracking, confidence 0.82", false},
        {"end of footage early, after 16 of the 30 frames the recording states", true}}},
      {"low confidence", [](StatusSample& s) { s.confidence = 0.31; }, {{"Tracking, low confidence 0.31", true}}},
      {"confidence at the mark", [](StatusSample& s) { s.confidence = 0.5; }, {{"Tracking, confidence 0.50", false}}},
      {"lost", [](StatusSample& s) { s.state = 3; }, {{"Lost, confidence 0.82", true}}},
      {"stopped: no confidence", [](StatusSample& s) { s.state = 5; }, {{"Stopped", false}}},
  };
  for (const Case& c : cases) {
    StatusSample now = Sample(1500, 20, 12);
    c.change(now);
    const std::vector<StatusPart> parts = StatusParts(Sample(1000, 15, 10), now);
    // Has to come before the comparison, which would otherwise take an iterator past the end of a
    // shorter list.
    ASSERT_GE(parts.size(), c.expected.size()) << c.name;
    EXPECT_EQ(std::vector<StatusPart>(parts.begin(), parts.begin() + static_cast<long>(c.expected.size())), c.expected)
        << c.name;
  }
  StatusSample away = Sample(1500, 20, 12);
  away.busConnected = false;
  // Nothing is wrong with the video here, so the bus alert is the second part, directly after the
  // state.
  EXPECT_TRUE(StatusParts(away, away)[1].alert) << "not connected stands out, after the state";
  // Once connected again the bus is back in last place and plain: the alert follows the newer
  // sample, whatever the earlier one said.
  EXPECT_FALSE(StatusParts(away, Sample(1500, 20, 12)).back().alert);
}

TEST(StatusLine, HeadAnglesAreSigned) {
  // The range is open at -180 and closed at 180: 180 stays, 180.01 becomes -179.99. Several turns
  // are taken off at once, as 2879.9 is eight turns less 0.1 and gives -0.1. An angle already in
  // range, such as -5, is left alone.
  const std::pair<double, double> cases[] = {
      {354.99, -5.01}, {0, 0}, {180, 180}, {180.01, -179.99}, {359.95, -0.05}, {2879.9, 359.9 - 360}, {-5, -5}};
  for (const auto& [degrees, shown] : cases) EXPECT_NEAR(SignedDegrees(degrees), shown, 1e-9) << degrees;
}

// One character one unit wide: the layout's rules without a font.
int Characters(const std::string& text) { return static_cast<int>(text.size()); }

// Joins the parts of each line with the separator the layout has to allow for, so the length of a
// joined line can be held against the width.
std::vector<std::string> Texts(const StatusLines& lines) {
  std::vector<std::string> texts;
  for (const auto& line : lines) {
    std::string text;
    for (const StatusPart& part : line) text += (text.empty() ? "" : " | ") + part.text;
    texts.push_back(text);
  }
  return texts;
}

TEST(StatusLine, LaysOutOnTwoLinesAndCutsWhatDoesNotFit) {
  const std::vector<StatusPart> parts{
      {"Tracking", false}, {"capture 9.9 fps", false}, {"head az 1", false}, {"bus can0 not connected", true}};
  struct Case {
    int width;
    std::vector<std::string> lines;
  };
  // The parts are 8, 15, 9 and 22 characters long, with 3 for each separator. The first three take
  // 38 and fit in 40; at 30 only two fit, with 26. The second line would then need 34, so it is
  // cut to 27 characters and "...". At 15 the capture part would fit exactly, but it is cut all
  // the same, as more parts follow that have no room.
  const Case cases[] = {
      {100, {"Tracking | capture 9.9 fps | head az 1 | bus can0 not connected"}},
      {40, {"Tracking | capture 9.9 fps | head az 1", "bus can0 not connected"}},
      {30, {"Tracking | capture 9.9 fps", "head az 1 | bus can0 not co..."}},
      {15, {"Tracking", "capture 9.9 ..."}},
      {6, {"Tra...", "cap..."}},
  };
  for (const Case& c : cases) {
    const StatusLines lines = LayOutStatus(parts, c.width, 2, Characters);
    EXPECT_EQ(Texts(lines), c.lines) << c.width;
    for (const std::string& line : Texts(lines)) EXPECT_LE(Characters(line), c.width) << line;
    EXPECT_EQ(lines.front().front().text.substr(0, 3), "Tra") << "the state comes first";
  }
  // The alert flag has to survive the layout, as it travels with the part and not with the text.
  EXPECT_TRUE(LayOutStatus(parts, 40, 2, Characters).back().back().alert);
}

}  // namespace

// One table of scenes run over every tracking mode of a table of modes, each
// scene with what each mode must do: a target that leaves the picture for good (also beside an
// identical object standing still), one that drifts onto a
// textured still background, one that creeps a pixel every ten frames, one
// that grows threefold, one that changes its shape, one that jumps across
// the frame, one that jumps four times its size near the corner opposite the
// frame's top-left, one that jumps twice its size on two frames running, and one
// that an occluder passes in front of. Whatever a mode
// does, it never says it tracks (state 2) while its window is off the target
// (the learned mode alone may take an identical copy once the target is gone).
// And in the modes that hold the first pick's frame for their first take, a
// re-target long after that pick takes the target on its own frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Tracker/Acquisition.h"
#include "head/CANMessage.h"
#include "head/HeadDispatch.h"
#include "head/HeadMessages.h"
#include "tests/Tracker/SceneFixture.h"

namespace {

using namespace scene;

// A target box of size w x h centred on (cx, cy).
cv::Rect2d Box(double cx, double cy, double w, double h) { return {cx - w / 2, cy - h / 2, w, h}; }

// What the run published, frame by frame.
struct Played {
  std::vector<Shot> shots;
  std::vector<int> states;
  std::vector<cv::Point2d> points;  // the centre of the window the display draws
  std::vector<cv::Size2d> sizes;    // the published window
};

// Checks a mode's run of a scene; adds failures.
using Verdict = std::function<void(const Played&)>;

// A mode the scenes run over: its tracker_mode, the live target it starts
// from, given the target's first box, and whether its window is the target's
// box (always inside the frame) or its search's.
struct ModeRun {
  const char* name;
  int trackerMode;
  TargetBox (*start)(const cv::Rect2d& box);
  bool boxMode;
};

// The exact mode starts on its own window (20 x 20 by default) centred on the
// target's centre, from that window's corner.
TargetBox ExactStart(const cv::Rect2d& box) {
  const cv::Point2d c = Centre(box);
  const unsigned ww = parameters.window_width, wh = parameters.window_height;
  return {cvRound(c.y - wh / 2.0), cvRound(c.x - ww / 2.0), ww, wh};
}

// A box mode takes the target's box.
TargetBox BoxStart(const cv::Rect2d& box) {
  return BoxOfRect(cv::Rect(cvRound(box.x), cvRound(box.y), cvRound(box.width), cvRound(box.height)));
}

// The modes, in the order of each scene's verdicts.
constexpr ModeRun kModes[] = {
    {"Exact", 0, ExactStart, false},
    {"Robust", 1, BoxStart, true},
    {"Learned", 2, BoxStart, true},
};
constexpr size_t kModeCount = std::size(kModes);

struct Scene {
  const char* name;
  int frames;
  std::function<Shot(int k)> shot;           // k = 0 is the first frame, where tracking starts
  bool textured = false;                     // fine texture on the background's right half
  std::array<Verdict, kModeCount> verdicts;  // what each mode of kModes must do
  cv::Rect lookAlike{};                      // where a still copy of the target stands, if anywhere
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

bool InView(const Shot& s) { return !s.box.empty() && (s.box & cv::Rect2d(0, 0, W, H)).area() > 0; }

// The first frame from `from` on in state 2, or -1.
int FirstTracked(const Played& r, int from) {
  for (int k = from; k < static_cast<int>(r.states.size()); ++k)
    if (r.states[k] == kTracking) return k;
  return -1;
}

// Tracked only where the window's centre lies on the target (its box, a
// quarter larger on every side) and never while the target is out of view.
void NeverOffTarget(const Played& r) {
  EXPECT_EQ(r.states[0], kTracking) << "not taken on the first frame";
  for (size_t k = 1; k < r.states.size(); ++k) {
    if (r.states[k] != kTracking) continue;
    const Shot& s = r.shots[k];
    ASSERT_TRUE(InView(s)) << "state 2 on frame " << k << " with the target out of view";
    const cv::Rect2d near(s.box.x - s.box.width / 4, s.box.y - s.box.height / 4, 1.5 * s.box.width, 1.5 * s.box.height);
    EXPECT_TRUE(near.contains(r.points[k]))
        << "state 2 on frame " << k << " at " << r.points[k] << ", the target at " << s.box;
  }
}

void TrackedThroughout(const Played& r) {
  NeverOffTarget(r);
  for (size_t k = 1; k < r.states.size(); ++k) EXPECT_EQ(r.states[k], kTracking) << "frame " << k;
}

// Lost or stopped within `frames` of the target's leaving the view, and from then on.
Verdict LostWithin(int frames) {
  return [frames](const Played& r) {
    NeverOffTarget(r);
    int gone = 0;
    while (gone < static_cast<int>(r.shots.size()) && InView(r.shots[gone])) ++gone;
    ASSERT_LT(gone, static_cast<int>(r.shots.size())) << "the scene never hides the target";
    for (int k = gone + frames; k < static_cast<int>(r.states.size()); ++k)
      EXPECT_TRUE(r.states[k] == kLost || r.states[k] == kStopped) << "frame " << k << ": " << r.states[k];
  };
}

// The window at the end within `share` of the target's size.
Verdict SizedAtEnd(double share) {
  return [share](const Played& r) {
    TrackedThroughout(r);
    const cv::Rect2d& box = r.shots.back().box;
    EXPECT_NEAR(r.sizes.back().width / box.width, 1, share);
    EXPECT_NEAR(r.sizes.back().height / box.height, 1, share);
  };
}

// Tracked throughout, the window's centre within `pixels` of the target's at the end.
Verdict NearAtEnd(double pixels) {
  return [pixels](const Played& r) {
    TrackedThroughout(r);
    const cv::Point2d miss = r.points.back() - Centre(r.shots.back().box);
    EXPECT_LE(std::hypot(miss.x, miss.y), pixels) << "the window ends at " << r.points.back();
  };
}

// Lost when the target jumps at frame `at`, tracked again on it within `frames`.
Verdict FoundAgainWithin(int at, int frames) {
  return [at, frames](const Played& r) {
    NeverOffTarget(r);
    EXPECT_NE(r.states[at], kTracking);
    const int found = FirstTracked(r, at);
    ASSERT_GE(found, 0) << "never found again";
    EXPECT_LE(found - at, frames);
  };
}

// Lost when the target jumps at frame `at`, and not tracked from then on (no search beyond its neighbourhood).
Verdict NoLongerTrackedAfter(int at) {
  return [at](const Played& r) {
    NeverOffTarget(r);
    EXPECT_EQ(FirstTracked(r, at), -1);
  };
}

// Lost or stopped within `frames` of the target's leaving the view; from then
// on tracked, if at all, only on the identical still copy at `copy`: a search
// of the whole frame that finds the target by its look alone cannot tell the
// two apart.
Verdict LostThenMayTakeTheCopy(int frames) {
  return [frames](const Played& r) {
    int gone = 0;
    while (gone < static_cast<int>(r.shots.size()) && InView(r.shots[gone])) ++gone;
    ASSERT_LT(gone, static_cast<int>(r.shots.size())) << "the scene never hides the target";
    for (int k = 1; k < gone; ++k) {
      const cv::Rect2d& b = r.shots[k].box;
      const cv::Rect2d near(b.x - b.width / 4, b.y - b.height / 4, 1.5 * b.width, 1.5 * b.height);
      if (r.states[k] == kTracking) {
        EXPECT_TRUE(near.contains(r.points[k])) << "frame " << k;
      }
    }
    const cv::Rect2d copy(130, 160, 40, 40);
    for (int k = gone; k < gone + frames && k < static_cast<int>(r.states.size()); ++k) {
      if (r.states[k] == kTracking) {
        EXPECT_TRUE(copy.contains(r.points[k])) << "frame " << k;
      }
    }
    for (int k = gone + frames; k < static_cast<int>(r.states.size()); ++k) {
      if (r.states[k] == kTracking) {
        EXPECT_TRUE(copy.contains(r.points[k])) << "state 2 on frame " << k << " at " << r.points[k];
      } else {
        EXPECT_TRUE(r.states[k] == kLost || r.states[k] == kStopped) << "frame " << k << ": " << r.states[k];
      }
    }
  };
}

// Never off the target; once the occluder has passed, tracked again within
// `frames` and from then on.
Verdict TrackedAgainAfterTheOccluder(int frames) {
  return [frames](const Played& r) {
    NeverOffTarget(r);
    int clear = static_cast<int>(r.shots.size()) - 1;
    while (clear > 0 && (r.shots[clear - 1].occluder & cv::Rect(r.shots[clear - 1].box)).empty()) --clear;
    for (int k = clear + frames; k < static_cast<int>(r.states.size()); ++k)
      EXPECT_EQ(r.states[k], kTracking) << "frame " << k << ", the occluder gone at " << clear;
  };
}

// The learned mode's box slides with the occluder's edge while it covers the
// target, up to its own size, before the evidence gives the target up; it is
// never tracked beyond `slack` target sizes from the target, and tracked
// again within `frames` of the occluder's clearing it.
Verdict SlidesThenTrackedAgain(double slack, int frames) {
  return [slack, frames](const Played& r) {
    EXPECT_EQ(r.states[0], kTracking) << "not taken on the first frame";
    for (size_t k = 1; k < r.states.size(); ++k) {
      if (r.states[k] != kTracking) continue;
      const cv::Rect2d& b = r.shots[k].box;
      const cv::Point2d miss = r.points[k] - Centre(b);
      EXPECT_LE(std::hypot(miss.x, miss.y), slack * b.width) << "state 2 on frame " << k << " at " << r.points[k];
    }
    int clear = static_cast<int>(r.shots.size()) - 1;
    while (clear > 0 && (r.shots[clear - 1].occluder & cv::Rect(r.shots[clear - 1].box)).empty()) --clear;
    const int found = FirstTracked(r, clear);
    ASSERT_GE(found, 0) << "never tracked again after the occluder cleared at " << clear;
    EXPECT_LE(found - clear, frames);
  };
}

const Scene kScenes[] = {
    // Right 10 px a frame from the middle: out of the picture from frame 18 on.
    {"LeavesThePicture",
     40,
     [](int k) {
       return Shot{0, Square(480 + 10 * k, 180, 40)};
     },
     false,
     {LostWithin(5), LostWithin(5), LostWithin(5)}},
    // The same, with an identical object standing still on the left: the
    // target is gone, and the copy is not taken for it.
    {"LeavesBesideALookAlike",
     40,
     [](int k) {
       return Shot{0, Square(480 + 10 * k, 180, 40)};
     },
     false,
     {LostWithin(5), LostWithin(5), LostThenMayTakeTheCopy(5)},
     cv::Rect(130, 160, 40, 40)},
    // Right 3 px a frame over the smooth half onto the textured still half.
    {"DriftsOntoATexturedStillBackground",
     50,
     [](int k) {
       return Shot{0, Square(240 + 3 * k, 180, 40)};
     },
     true,
     {TrackedThroughout, TrackedThroughout, TrackedThroughout}},
    // A pixel every ten frames: a model that learns from its own matches is
    // left behind a little each frame and ends off the target.
    {"CreepsSlowly",
     400,
     [](int k) {
       return Shot{0, Square(240 + 0.1 * k, 180 + 0.05 * k, 40)};
     },
     false,
     {NeverOffTarget, NearAtEnd(3), NearAtEnd(3)}},
    // 30 to 90 px over 60 frames (1.9 % a frame). The exact mode's window keeps its size.
    {"GrowsThreefold",
     70,
     [](int k) {
       return Shot{0, Square(320, 180, 30 * std::pow(3.0, std::min(k, 60) / 60.0))};
     },
     false,
     {NeverOffTarget, SizedAtEnd(0.2), SizedAtEnd(0.2)}},
    // 60 x 30 to 30 x 60 over 40 frames, as a vehicle turning.
    {"ChangesItsShape",
     50,
     [](int k) {
       const double t = std::min(k, 40) / 40.0;
       return Shot{0, Box(320, 180, 60 - 30 * t, 30 + 30 * t)};
     },
     false,
     {NeverOffTarget, SizedAtEnd(0.2), SizedAtEnd(0.3)}},
    // Still, then across the frame at once (330 px) on frame 10, and still again.
    {"JumpsAcrossTheFrame",
     40,
     [](int k) {
       return Shot{0, Square(k < 10 ? 150 : 480, 180, 40)};
     },
     false,
     {NoLongerTrackedAfter(10), FoundAgainWithin(10, 25), FoundAgainWithin(10, 30)}},
    // Still near the bottom-right corner, then four times its size left on
    // frame 10 (beyond the learned mode's wider look), and still again: a
    // search of the whole frame from where the target was lost finds it
    // first, where one from the frame's top-left corner comes last.
    {"JumpsNearTheFarCorner",
     30,
     [](int k) {
       return Shot{0, Square(k < 10 ? 580 : 420, 300, 40)};
     },
     false,
     {NoLongerTrackedAfter(10), FoundAgainWithin(10, 25), FoundAgainWithin(10, 16)}},
    // Still, then 80 px a frame (twice its size) on frames 10 and 11, and
    // still again: the picture of a target the head followed, without telling
    // the tracker its turn, when the target turns back. The learned mode
    // keeps it by a wider look where the move leads.
    {"JumpsTwiceItsSizeTwice",
     25,
     [](int k) {
       return Shot{0, Square(200 + 80 * std::clamp(k - 9, 0, 2), 180, 40)};
     },
     false,
     {NeverOffTarget, NeverOffTarget, TrackedThroughout}},
    // Still, while a grey bar wider than the target passes in front of it
    // from left to right, 10 px a frame (it covers the target on frames 7 to 16).
    {"BehindAPassingOccluder",
     40,
     [](int k) {
       return Shot{0, Square(320, 180, 40), -1, cv::Rect(160 + 10 * k, 0, 60, H)};
     },
     false,
     {NeverOffTarget, TrackedAgainAfterTheOccluder(5), SlidesThenTrackedAgain(1, 25)}},
};

class ModeSceneTest : public SceneFixture, public ::testing::WithParamInterface<std::tuple<Scene, size_t>> {
 protected:
  void SetUp() override { SetUpScene(kModes[std::get<1>(GetParam())].trackerMode); }

  Played Play(const Scene& scene, const ModeRun& mode) {
    if (scene.textured) Texture(cv::Rect(W / 2 + 40, 0, 2 * W, H));
    if (!scene.lookAlike.empty()) LookAlike(scene.lookAlike);
    const TargetBox start = mode.start(scene.shot(0).box);
    parameters.tracking_col = start.col;
    parameters.tracking_row = start.row;
    parameters.window_width = start.width;
    parameters.window_height = start.height;
    StartTracking();
    Played run;
    for (int k = 0; k < scene.frames; ++k) {
      const Shot s = scene.shot(k);
      Track(s);
      run.shots.push_back(s);
      run.states.push_back(State());
      run.points.push_back(Point());
      run.sizes.push_back(Window().size());
    }
    return run;
  }
};

TEST_P(ModeSceneTest, DoesWhatTheModeMust) {
  const auto& [scene, mode] = GetParam();
  const Played run = Play(scene, kModes[mode]);
  scene.verdicts[mode](run);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ModeSceneTest,
                         ::testing::Combine(::testing::ValuesIn(kScenes), ::testing::Range<size_t>(0, kModeCount)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  kModes[std::get<1>(info.param)].name;
                         });

class ModeCommandTest : public SceneFixture, public ::testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override { SetUpScene(kModes[GetParam()].trackerMode); }
};

// Camera, zoom and target commands from the bus at 200 a second (twenty a
// frame), with zoom positions within and beyond a table of 10 mm at 0x100 to
// 500 mm at 0x1000 and points inside and outside the frame: every reported
// point lies inside the frame, never at a position that wrapped round, and a
// box mode's box with it. (The exact mode reports a point; its window is its
// search's, drawn about the point, and may reach past the edge.)
TEST_P(ModeCommandTest, ABurstOfCommandsKeepsEveryReportInsideTheFrame) {
  const ModeRun& mode = kModes[GetParam()];
  const double zooms[5] = {0x100, 0x500, 0x900, 0xD00, 0x1000}, focal[5] = {10, 132.5, 255, 377.5, 500};
  for (CameraOptics& c : parameters.camera) {
    std::copy(std::begin(zooms), std::end(zooms), c.rel_zoom);
    std::copy(std::begin(focal), std::end(focal), c.focal_lng);
  }
  const TargetBox start = mode.start(Square(320, 180, 40));
  parameters.tracking_col = start.col;
  parameters.tracking_row = start.row;
  parameters.window_width = start.width;
  parameters.window_height = start.height;
  StartTracking();
  cv::RNG rng(11);
  const cv::Rect frame(0, 0, W, H);
  for (int k = 0; k < 80; ++k) {
    for (int c = 0; c < 20; ++c) {
      CANMessage m;
      switch (rng.uniform(0, 3)) {
        case 0:
          m.SetId(MSG_REMOTE_ZOOM);
          m.SetByte(0, rng.uniform(1, 3));
          m.SetUInt16(1, rng.uniform(0x80, 0x1400));
          m.SetLength(3);
          break;
        case 1:  // at twice the tracker's resolution
          m.SetId(MSG_REMOTE_TARGET);
          m.SetUInt16(0, static_cast<uint16_t>(rng.uniform(-200, 2 * W + 200)));
          m.SetUInt16(2, static_cast<uint16_t>(rng.uniform(-200, 2 * H + 200)));
          m.SetLength(4);
          break;
        default:
          m.SetId(MSG_REMOTE_CAMERA);
          m.SetByte(0, rng.uniform(1, 3));
          m.SetLength(1);
          break;
      }
      HandleHeadMessage(m);
    }
    Track(Shot{0, Square(320 + 2 * k, 180, 40)});
    const int state = State();
    const cv::Point2d at = Point();
    const cv::Rect window(Window());
    EXPECT_TRUE(frame.contains(cv::Point(at))) << "frame " << k << ", state " << state << ": " << at;
    if (mode.boxMode) {
      EXPECT_EQ(window & frame, window) << "frame " << k << ", state " << state;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeCommandTest, ::testing::Range<size_t>(0, kModeCount),
                         [](const auto& info) { return std::string(kModes[info.param].name); });

class ModeRetargetTest : public SceneFixture, public ::testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override { SetUpScene(kModes[GetParam()].trackerMode); }
};

// As in the closed loop: a remote start has tracking on before the tracking
// thread's first pick, so the frame the pick holds is not the one the first
// take reads; a re-target later must not take the view of that old frame at
// its new window (there the background, which a mode then searched for).
TEST_P(ModeRetargetTest, TakesTheTargetOnTheFrameOfTheRetarget) {
  const ModeRun& mode = kModes[GetParam()];
  const cv::Rect2d first = Square(160, 180, 40), later = Square(480, 180, 40);
  const TargetBox start = mode.start(first);
  parameters.tracking_col = start.col;
  parameters.tracking_row = start.row;
  parameters.window_width = start.width;
  parameters.window_height = start.height;
  StartTracking();
  Track(Shot{0, first});
  targetPicked = false;
  AcquireTarget(*step_);  // after the first step, as the tracking thread does
  for (int k = 0; k < 5; ++k) Track(Shot{0, first});
  ASSERT_EQ(State(), kTracking);

  // The target has moved across the frame; the window is put on it there.
  for (int k = 0; k < 3; ++k) Track(Shot{0, later});
  SetTargetPoint(static_cast<int>(2 * Centre(later).x), static_cast<int>(2 * Centre(later).y));
  for (int k = 0; k < 5; ++k) {
    Track(Shot{0, later});
    EXPECT_EQ(State(), kTracking) << "frame " << k << " of the re-target";
    EXPECT_LT(cv::norm(Point() - Centre(later)), 8) << "frame " << k << " of the re-target";
  }
}

// The box modes, which hold the pick's frame (the exact mode searches its own).
INSTANTIATE_TEST_SUITE_P(Modes, ModeRetargetTest, ::testing::Values<size_t>(1, 2),
                         [](const auto& info) { return std::string(kModes[info.param].name); });

}  // namespace

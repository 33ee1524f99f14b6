#pragma once
// Scenes for the tracking step as the tracking thread runs it: a wide smooth
// background (for pans) and a target of its own shapes and edges in warmer
// colours, rendered into 640 x 360 frames on a fake clock of 100 ms a frame.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/ModeFactory.h"
#include "Tracker/TrackingStep.h"
#include "head/Commands.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "testkit/FakeClock.h"
#include "testkit/FrameHandOver.h"
#include "video/FrameBuffers.h"

namespace scene {

constexpr int W = 640, H = 360;
constexpr int kFrameMs = 100;

// One frame of a scene: where the camera looks on the wide background, the
// target's box in the frame (empty when it is hidden) and the state the
// tracker must publish (-1: not checked, the frames of a change).
struct Shot {
  int pan = 0;
  cv::Rect2d box;
  int state = -1;
  cv::Rect occluder{};  // a plain grey bar drawn in front of everything, if any
};

inline cv::Rect2d Square(double cx, double cy, double side) { return {cx - side / 2, cy - side / 2, side, side}; }
inline cv::Point2d Centre(const cv::Rect2d& r) { return {r.x + (r.width - 1) / 2, r.y + (r.height - 1) / 2}; }

class SceneFixture : public ::testing::Test {
 protected:
  // Resets the tracker and draws the scene's background and target; mode: tracker_mode.
  void SetUpScene(int mode) {
    ResetParameters();
    parameters.tracker_mode = mode;
    commands = TrackerCommands{};
    step_ = std::make_unique<TrackingStep>(CreateTrackerMode(mode));
    targetTrack.state = kIdle;
    fakeNow = 5000;
    SetTickSource(&FakeTick);
    // A wide smooth background for the pans, and a target of its own shapes
    // and edges in warmer colours (a target of pixel noise would have no
    // shape, which real targets do).
    cv::Mat coarse(H / 12, 3 * W / 12, CV_8UC3);
    cv::RNG(3).fill(coarse, cv::RNG::UNIFORM, 40, 200);
    cv::resize(coarse, background_, cv::Size(3 * W, H), 0, 0, cv::INTER_CUBIC);
    target_.create(40, 40, CV_8UC3);
    target_.setTo(cv::Scalar(40, 60, 200));
    cv::rectangle(target_, cv::Rect(4, 4, 14, 22), cv::Scalar(20, 200, 240), cv::FILLED);
    cv::circle(target_, cv::Point(27, 13), 8, cv::Scalar(200, 40, 30), cv::FILLED);
    cv::line(target_, cv::Point(6, 34), cv::Point(35, 24), cv::Scalar(250, 250, 250), 3);
    cv::rectangle(target_, cv::Rect(24, 30, 10, 7), cv::Scalar(10, 10, 10), cv::FILLED);
    cv::GaussianBlur(target_, target_, cv::Size(3, 3), 0);
    ASSERT_EQ(step_->Start(W, H), 0);
  }
  void TearDown() override {
    step_->Stop();
    frameBuffers.trackerInput.release();
    SetTickSource(nullptr);
  }

  // Fine texture over a part of the background: clutter a drifting window would cling to.
  void Texture(const cv::Rect& area) {
    cv::Mat noise(area.size(), CV_8UC3);
    cv::RNG(7).fill(noise, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(noise, noise, cv::Size(3, 3), 0);
    noise.copyTo(background_(area));
  }

  // A still copy of the target drawn into the background: an identical object elsewhere.
  void LookAlike(const cv::Rect& at) { cv::resize(target_, background_(at), at.size(), 0, 0, cv::INTER_LINEAR); }

  // Renders the shot and runs one tracking step on it, as the tracking thread does.
  void Track(const Shot& s) {
    cv::Mat frame = background_(cv::Rect(s.pan, 0, W, H)).clone();
    if (!s.box.empty()) {
      cv::Mat scaled;
      const cv::Rect box(cvRound(s.box.x), cvRound(s.box.y), cvRound(s.box.width), cvRound(s.box.height));
      cv::resize(target_, scaled, box.size(), 0, 0, cv::INTER_LINEAR);
      const cv::Rect inside = box & cv::Rect(0, 0, W, H);
      if (!inside.empty()) scaled(cv::Rect(inside.tl() - box.tl(), inside.size())).copyTo(frame(inside));
    }
    if (!s.occluder.empty()) cv::rectangle(frame, s.occluder, cv::Scalar(110, 110, 110), cv::FILLED);
    frameBuffers.trackerInput = frame;
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(grey, trackerImages.currentFrame, cv::COLOR_GRAY2BGR);
    HandOverOnFakeClock(kFrameMs);
    step_->Track(HandedOverFrame(W, H));
  }
  // The live target on the box: its centre and size.
  static void StartAt(const cv::Rect2d& box) {
    const TargetBox b = BoxOfRect(cv::Rect(cvRound(box.x), cvRound(box.y), cvRound(box.width), cvRound(box.height)));
    parameters.tracking_col = b.col;
    parameters.tracking_row = b.row;
    parameters.window_width = b.width;
    parameters.window_height = b.height;
  }
  void StartOn(const cv::Rect2d& box) {
    StartAt(box);
    StartTracking();
  }
  // The published window in frame pixels: top-left corner and size.
  cv::Rect2d Window() {
    std::lock_guard lock(reportLock);
    const PublishedTrack& p = targetTrack.published;
    return TargetBox{p.row, p.col, p.windowWidth, p.windowHeight}.Rect();
  }
  // The published target point: the centre the display draws the window about.
  cv::Point2d Point() {
    std::lock_guard lock(reportLock);
    return {static_cast<double>(targetTrack.published.col), static_cast<double>(targetTrack.published.row)};
  }
  int State() {
    std::lock_guard lock(reportLock);
    return targetTrack.published.state;
  }

  cv::Mat background_, target_;
  std::unique_ptr<TrackingStep> step_;
};

}  // namespace scene
